/*
 * Keeps at most one Qt translator installed at a time. UseQtTranslation removes the earlier one
 * first, then for Chinese loads qtbase_zh_CN from QtTranslationFolder. The loaded translator is
 * held in g_translator for as long as it is installed; a failed load leaves none installed.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace kv {
namespace {

// Empty means QLibraryInfo's translation path is used.
QString g_folder;
std::unique_ptr<QTranslator> g_translator;

void removeTranslator() {
    if (!g_translator) return;
    QCoreApplication::removeTranslator(g_translator.get());
    g_translator.reset();
}

} // namespace

QString QtTranslationFolder() {
    return g_folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : g_folder;
}

void SetQtTranslationFolder(const QString& folder) {
    g_folder = folder;
}

bool UseQtTranslation(int chinese) {
    removeTranslator();
    if (!chinese) return true;
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the texts of widgets, dialogs and the platform's standard buttons.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QtTranslationFolder())) return false;
    QCoreApplication::installTranslator(translator.get());
    g_translator = std::move(translator);
    return true;
}

} // namespace kv
