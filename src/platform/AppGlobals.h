// Process-wide state that every window reads: language, open mode, counters, system-name fields.
#pragma once

#include "platform/TileGeometry.h"

#include <QString>
#include <array>
#include <atomic>

namespace kv {

inline constexpr int kSysNameFieldCount = 15;

// The toolbar's buttons, left to right: ToolbarEnabled is indexed by them.
enum ToolbarButton : int {
    ButtonOpen = 0,
    ButtonFind,
    ButtonHome,
    ButtonGoto,
    ButtonZoomIn,
    ButtonZoomOut,
    ButtonPixel,
    ButtonItemNote,
    ButtonCopy,
    ButtonPrint,
};

struct AppGlobals {
    int LanguageFlag = 0;    // 1 = every text Chinese, 0 = English; fixed at frame creation
    int OpenMode = 0;        // 0 map window, 1 photograph window, 2 table browser
    int OpenWindowCount = 0; // open map/photograph/3D/profile windows
    std::array<int, 10> ToolbarEnabled{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int AutoOpenPending = 0; // 1 while the automatic Open timer runs
    int MapViewReady = 0;
    void* PlugInLib = nullptr;   // handle of the loaded plug-in library (kept by PluginHost)
    std::array<QString, kSysNameFieldCount> SysName; // fields of KVLib/SysName.TXT

    // Back to the state at process start (tests).
    void reset() {
        LanguageFlag = OpenMode = OpenWindowCount = AutoOpenPending = MapViewReady = 0;
        ToolbarEnabled = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        PlugInLib = nullptr;
        SysName = {};
    }
};

AppGlobals& G();

// The text of a pair in the current language (both given as UTF-8).
inline QString Tx(const char* english, const char* chinese) {
    return QString::fromUtf8(G().LanguageFlag ? chinese : english);
}

// Decimal text read as a signed integer: leading blanks skipped, reading stops at the first
// non-digit, empty reads as 0.
long long DecimalValue(const QString& text);

} // namespace kv
