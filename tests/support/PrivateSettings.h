// Korvane's remembered settings in a fresh private folder for the life of the object; restart()
// stands for the next start of the program.
#pragma once

#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace kvtest {

class PrivateSettings {
public:
    PrivateSettings() : dir_(std::make_unique<QTemporaryDir>()) {
        previous_ = kv::UseSettingsFolder(dir_->path());
    }
    ~PrivateSettings() { kv::UseSettingsFolder(previous_); }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;
    QString path() const { return dir_->path(); }

    // The next start: a new folder holding a copy of the files the store left on disk, so that
    // what is read from now on cannot come from this process's memory of the old one.
    bool restart() {
        auto next = std::make_unique<QTemporaryDir>();
        const QDir source(dir_->path() + "/korvane");
        QDir().mkpath(next->path() + "/korvane");
        for (const QString& name : source.entryList(QDir::Files))
            if (!QFile::copy(source.filePath(name), next->path() + "/korvane/" + name))
                return false;
        kv::UseSettingsFolder(next->path());
        dir_ = std::move(next);
        return true;
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_;
};

} // namespace kvtest
