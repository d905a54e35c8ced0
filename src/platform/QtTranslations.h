// Qt's own texts (the buttons of message boxes, the file chooser, the print dialog) follow the
// interface language: Chinese loads Qt's Simplified Chinese translation, English removes it.
#pragma once

#include <QString>

namespace kv {

// Installs (chinese 1) or removes (0) Qt's translation of its own texts for the whole
// application. Returns true when Qt's texts are now in the asked language: always for English,
// for Chinese only when the translation file was found (`QtTranslationFolder`).
bool UseQtTranslation(int chinese);

// Where Qt's translation files are looked for: QLibraryInfo's translation folder unless a test
// has named another (an empty text restores it).
QString QtTranslationFolder();
void SetQtTranslationFolder(const QString& folder);

} // namespace kv
