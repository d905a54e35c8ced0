// The plug-in host: the one loaded image-processing plug-in, its switch and the user's choice
// of functions, and the calls the pixel study, the image filter and the 3D study make into it.
//
// State. At most one library is loaded. The plug-in is *active* when a library is loaded and
// its switch is on; every caller asks active(), never loaded(), before handing pixels over.
// The switch goes off whenever a library is chosen (even the same one again), when the dialog
// "Plug-in function selections" is cancelled or its selection fails, and when a call fails
// during a pixel study, a per-pixel pass or a 3D hand-off (so a broken plug-in raises one
// message, not one per mouse move or pixel).
//
// Calls. Every call into the plug-in goes through the wrappers below. Each hands the plug-in
// zero-filled host buffers larger than the documented sizes (a plug-in that writes past them
// damages nothing), forces a NUL at the documented size afterwards, drops a UTF-8 sequence cut
// there, and reads every text as UTF-8. A call that returns -1 shows the plug-in's error text
// (plain text) under the caption "Error Message" and the operation stops with -1.
//
// Sizes. The pixel-study window side is odd, 1-59: the N the plug-in asked for, clamped to
// 1-59, gives the radius N / 2 and the side 2 * radius + 1, and the plug-in is told that side.
// The 3D hand-off sends the caller's actual grid (N x N, N up to 240) and that N.
#pragma once

#include "plugins/PluginLibrary.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace kv {

inline constexpr int kPluginDialogTemplate = 206;
inline constexpr int kPluginLabelChars = 99;     // the pixel readout label
inline constexpr int kPluginQuantityBytes = 136; // the host's quantity buffer
inline constexpr int kPluginDefault3DSize = 60;

// One sample handed to the plug-in: the colour the view shows and the value the host computes.
struct PluginSample {
    int32_t red = 0, green = 0, blue = 0, value = 0;
    bool operator==(const PluginSample&) const = default;
};

// What CallRSIPsFunction returned.
struct PluginCallResult {
    QString result;   // at most 99 bytes of UTF-8
    QString quantity; // at most 135 bytes
    QString unit;     // at most 75 bytes
    int32_t handle = 0;
};

// The plug-in's pixel-study result at one point.
struct PluginPixelReadout {
    QString result;   // the result text, stored as the readout's value text
    QString quantity; // the quantity name
    QString unit;
    QString label;   // quantity + " " + result + " (" + unit + ")", cut to 99 characters
    long long value; // the integer at the start of `result` (42 for "42.7 mm", 0 for "abc")
};

// A 3D grid the caller owns: N x N samples, row-major with `stride` cells per row (240 for the
// 3D record's full-capacity arrays). Cell (row i, column j) is at i * stride + j.
struct PluginGridView {
    int size = 0;
    int stride = 0;
    int32_t* red = nullptr;
    int32_t* green = nullptr;
    int32_t* blue = nullptr;
    int32_t* value = nullptr;
};

// Samples one view pixel at window point (x, y) into `s`; false when the point lies outside
// the client or tile area (then it is neither read nor sent).
using PluginPixelSampler = std::function<bool(int x, int y, PluginSample& s)>;

struct PluginBuffers;

// The integer at the start of a result text: leading blanks, an optional sign, decimal digits;
// 0 when there are none. Clamped to the 32-bit range.
long long PluginResultValue(const QString& result);

// The folder the Open plug-in chooser starts in: the program's plug-in folder ("plugins" beside
// the program in the build tree, the installed plug-in folder otherwise).
QString PluginFolder();

class PluginHost {
public:
    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The program's one host (the frame's commands, the map tools).
    static PluginHost& current();

    // ---- loading ----------------------------------------------------------------------------
    // Tools > Open plug-in: the file chooser (starting in PluginFolder()), then load(). Cancel
    // changes nothing and returns -1 without a message.
    int choose();
    // Switches off, then opens the library at `absolutePath` with all eight exports. 0; or -1
    // with a message (the path is not absolute, the loader's error, or the first missing export
    // named, with the line "Hand = NULL, PlugInLib-><export>()"); then a library loaded before
    // stays loaded.
    int load(const QString& absolutePath);
    void unload();

    bool loaded() const { return lib_ != nullptr; }
    bool switchedOn() const { return switch_; }
    bool active() const { return lib_ && switch_; }
    void setSwitch(bool on) { switch_ = on; }
    QString path() const; // the loaded library's path; empty when none

    // ---- the user's choice (dialog 206) -----------------------------------------------------
    // Tools > Call plug-in: the dialog "Plug-in function selections". 1 when it ended with OK,
    // 0 when cancelled or when no library is loaded.
    int runDialog(QWidget* parent = nullptr);
    const QString& pixelItem() const { return pixelItem_; }
    const QString& threeDItem() const { return threeDItem_; }
    int pixelSize() const { return pixelSize_; } // N as the plug-in set it, clamped to 1-59
    int pixelRadius() const { return pixelSize_ / 2; }
    int pixelWindowSide() const { return 2 * pixelRadius() + 1; } // what is sent and passed
    int threeDSize() const { return threeDSize_; }

    // ---- what the pixel study, image filter and 3D study call -------------------------------
    // The pixel study at window point (x, y): the side x side window around it, row by row,
    // sampled by `sample` (points outside are skipped), then the plug-in's pixel function.
    // 1 with `out` filled (the caller shows out.label and stores out.result and out.value as
    // its readout); 0 when the plug-in is not active or no sample lay inside (the caller shows
    // its own readout); -1 on a plug-in failure (message shown, plug-in switched off).
    int pixelStudy(int x, int y, const PluginPixelSampler& sample, PluginPixelReadout& out);
    // The per-pixel value of the image filter: one sample (row 0, column 0, the colour and
    // `sampleValue`, which the filter may fill with its own reading of the pixel or leave 0),
    // then the pixel function with size 1. 1 with `value`; 0 when not active; -1 on a failure
    // (message shown once, plug-in switched off: the caller must end its pass at the first -1).
    int pixelValue(int red, int green, int blue, long long& value, int32_t sampleValue = 0);
    // The 3D study's grid: every sample row by row, the 3D function with the grid's N, then
    // every sample read back. 1 with the grid replaced and `title` the plug-in's name for it;
    // 0 when not active; -1 on a failure (message shown, plug-in switched off, grid unchanged).
    int process3D(const PluginGridView& grid, QString& title);
    // The last pixel-study result's quantity name and unit, and its readout label.
    const QString& quantityName() const { return quantity_; }
    const QString& unit() const { return unit_; }
    const QString& quantityLabel() const { return label_; }

    // ---- the eight calls (0 or a count on success, -1 with the message shown) ---------------
    int description(QString& text);
    int itemCounts(int& pixel, int& threeD); // each clamped to 0-1000
    int item(int list, int index, QString& name, QString& itemDescription);
    int itemDescription(int list, const QString& name, QString& text);
    // SetRSIPsMenuItemSelection: on success the names are taken and N and the 3D size stored.
    int select(const QString& pixelItem, const QString& threeDItem);
    int put(int row, int column, const PluginSample& s);
    int call(int code, int size, PluginCallResult& out);
    int result(int32_t handle, int row, int column, PluginSample& s);

private:
    // Shows the failed call's error text; with `switchOff` the plug-in goes off first. -1.
    int failed(bool switchOff = false);

    std::unique_ptr<PluginLibrary> lib_;
    std::unique_ptr<PluginBuffers> buf_;
    bool switch_ = false;
    QString pixelItem_, threeDItem_;
    int pixelSize_ = 1;
    int threeDSize_ = kPluginDefault3DSize;
    QString quantity_, unit_, label_;
};

} // namespace kv
