// Korvane's remembered settings in a fresh private folder for the life of the object: each test
// starts from an empty store, and a new object reading the folder is the next start.
#pragma once

#include "platform/Settings.h"

#include <QTemporaryDir>

namespace kvtest {

class PrivateSettings {
public:
    PrivateSettings() : previous_(kv::UseSettingsFolder(dir_.path())) {}
    ~PrivateSettings() { kv::UseSettingsFolder(previous_); }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

} // namespace kvtest
