/*
 * Wraps every call into a loaded plug-in library. Each call goes through Run, which clears the
 * shared PluginBuffers, calls the export and puts NULs at the documented sizes; outputs are then
 * read with BufferText and numbers with LeadingInt. A failed call shows the plug-in's error text
 * through failed, and the study calls (pixelStudy, pixelValue, process3D) also switch the plug-in
 * off. load and unload keep the process-global library handle in step with the library the host
 * holds.
 */
#include "plugins/PluginHost.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace kv {
namespace {

// Room after every documented size, so a plug-in that writes past its limit hits host memory
// nobody reads instead of the stack or the heap around the buffer.
constexpr int kMargin = 1024;

// The text of a host buffer of `capacity` documented bytes: cut at a forced NUL, without a
// UTF-8 sequence the cut split, read as UTF-8.
QString BufferText(char* buf, int capacity) {
    // The forced NUL bounds strlen even when the plug-in filled the buffer without one.
    buf[capacity - 1] = '\0';
    int n = int(std::strlen(buf));
    // Back to the first byte of the last sequence; drop it when its bytes do not all fit.
    int start = n;
    // Example with capacity 8 holding "ab", E4, B8: n is 4, start stops at 3, the lead E4 needs 3
    // bytes but only 2 are there, so n becomes 2 and the text is "ab".
    while (start > 0 && (static_cast<unsigned char>(buf[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        const unsigned char lead = static_cast<unsigned char>(buf[start - 1]);
        // An ASCII lead needs 1 byte, so text ending in ASCII is kept whole.
        const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (n - (start - 1) < need) n = start - 1;
    }
    return QString::fromUtf8(buf, n);
}

// Spaces and tabs before an optional sign are skipped; anything after the digits is ignored, and
// no digits give 0.
long long LeadingInt(const char* s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    long long v = 0;
    constexpr long long kLimit = std::numeric_limits<int32_t>::max();
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // Stopping at one above the int32 maximum keeps v from overflowing and still lets
        // -2147483648 through: "-99999999999" gives -2147483648, "3000000000" gives 2147483647.
        if (v > kLimit + 1) {
            v = kLimit + 1;
            break;
        }
    }
    if (negative) return -v;
    return std::min(v, kLimit);
}

QString ErrorTitle() {
    return Tx("Error Message", "错误信息");
}

} // namespace

struct PluginBuffers {
    // Each buffer has kMargin bytes beyond its documented size; the {} zero-fills them.
    char error[KV_PLUGIN_ERROR_BYTES + kMargin]{};
    char name[KV_PLUGIN_TEXT_BYTES + kMargin]{};
    char text[KV_PLUGIN_TEXT_BYTES + kMargin]{};
    char result[KV_PLUGIN_RESULT_BYTES + kMargin]{};
    char quantity[kPluginQuantityBytes + kMargin]{};
    char unit[KV_PLUGIN_UNIT_BYTES + kMargin]{};
    const char* failedExport = "";

    // Before a call: empty outputs, so a plug-in that writes nothing leaves no stale text.
    void begin(const char* exportName) {
        error[0] = name[0] = text[0] = result[0] = quantity[0] = unit[0] = '\0';
        // The export name is kept for the message failed shows when the plug-in gives no error
        // text.
        failedExport = exportName;
    }
    // After a call: NULs at the documented sizes.
    void end() {
        error[KV_PLUGIN_ERROR_BYTES - 1] = name[KV_PLUGIN_TEXT_BYTES - 1] =
            text[KV_PLUGIN_TEXT_BYTES - 1] = result[KV_PLUGIN_RESULT_BYTES - 1] =
                quantity[kPluginQuantityBytes - 1] = unit[KV_PLUGIN_UNIT_BYTES - 1] = '\0';
    }
};

namespace {

// One call into the plug-in around the host buffers: true unless it returned -1.
template <class F, class... A> bool Run(PluginBuffers& b, const char* exportName, F fn, A... args) {
    b.begin(exportName);
    const bool ok = fn(args...) != KV_PLUGIN_FAILED;
    b.end();
    return ok;
}

} // namespace

long long PluginResultValue(const QString& result) {
    return LeadingInt(result.toUtf8().constData());
}

QString PluginFolder() {
    const QDir app(QCoreApplication::applicationDirPath());
    // The "plugins" folder beside the executable is tried first, then the build's configured
    // folder; with neither, the executable's own folder.
    for (const QString& candidate :
         {QStringLiteral("plugins"), QStringLiteral(KORVANE_PLUGIN_RELDIR)}) {
        const QString folder = QDir::cleanPath(app.filePath(candidate));
        if (QFileInfo(folder).isDir()) return folder;
    }
    return app.absolutePath();
}

PluginHost::PluginHost() : buf_(std::make_unique<PluginBuffers>()) {
    // The process globals outlive every host: a host unloads its library into them at the end.
    G();
}

PluginHost::~PluginHost() {
    unload();
}

PluginHost& PluginHost::current() {
    static PluginHost host;
    return host;
}

QString PluginHost::path() const {
    return lib_ ? lib_->path() : QString();
}

// ---- loading ------------------------------------------------------------------------------

int PluginHost::choose() {
    const QString file =
        Dialogs().chooseOpenFileIn(PluginFolder(), Tx("Open plug-in", "打开插入功能库"),
                                   Tx("Plug-in library (*.so)", "插入功能库 (*.so)"));
    // An empty name (nothing chosen) gives -1 without a message.
    if (file.isEmpty()) return -1;
    // The chooser gives full paths; anything else is refused by load(), never looked up.
    if (load(file) < 0) return -1;
    ShowMessage(Tx("Message", "消息"),
                Tx("Plug-in loaded:\n%1\n\nTools > Call plug-in opens its dialog.",
                   "已加载插入功能库:\n%1\n\n工具 > 调用插入功能库 打开其对话框。")
                    .arg(QDir::toNativeSeparators(file)));
    return 0;
}

int PluginHost::load(const QString& absolutePath) {
    // The switch goes off first, so it is off after a failed load too.
    switch_ = false;
    PluginOpenError e;
    std::unique_ptr<PluginLibrary> lib = PluginLibrary::open(absolutePath, e);
    if (!lib) {
        // Three failures are told apart: a library lacking an export, a path that is not absolute,
        // and a loader error with the loader's text.
        if (!e.missingExport.isEmpty()) {
            // A plain sentence first; the second line is the text the program has always shown.
            const QString call = e.missingExport + QStringLiteral("()");
            ShowMessage(ErrorTitle(),
                        Tx("This library is not a Korvane plug-in: it does not export ",
                           "此库不是 Korvane 插入功能库: 缺少输出函数 ") +
                            call + QStringLiteral("\nHand = NULL, PlugInLib->") + call);
        } else if (e.notAbsolute)
            ShowMessage(ErrorTitle(), Tx("A plug-in is loaded only from a full path:\n",
                                         "插入功能库只能从完整路径加载:\n") +
                                          absolutePath);
        else
            ShowMessage(ErrorTitle(),
                        Tx("The plug-in library cannot be loaded:\n", "无法加载插入功能库:\n") +
                            e.loader);
        return -1;
    }
    // Replacing closes the library loaded before (the same file chosen again stays open: the
    // loader counts its users).
    lib_ = std::move(lib);
    // The global handle follows the new library, and the old selection, sizes and labels are
    // reset: pixel size 1 and the default 3D size are what the next select offers.
    G().PlugInLib = lib_->handle();
    pixelItem_.clear();
    threeDItem_.clear();
    pixelSize_ = 1;
    threeDSize_ = kPluginDefault3DSize;
    quantity_.clear();
    unit_.clear();
    label_.clear();
    return 0;
}

void PluginHost::unload() {
    switch_ = false;
    // The global handle is cleared only while it still names this host's library, so another
    // library stored there stays.
    if (lib_ && G().PlugInLib == lib_->handle()) G().PlugInLib = nullptr;
    lib_.reset();
}

// ---- the calls ----------------------------------------------------------------------------

int PluginHost::failed(bool switchOff) {
    // Off before the message: a repaint or mouse move while the box is open must not call in.
    if (switchOff) switch_ = false;
    QString text = BufferText(buf_->error, KV_PLUGIN_ERROR_BYTES);
    // Blank error text is replaced by the export's name, as in "CallRSIPsFunction() failed without
    // saying why".
    if (text.trimmed().isEmpty())
        text = QString::fromLatin1(buf_->failedExport) +
               Tx("() failed without saying why", "() 失败, 未说明原因");
    if (switchOff)
        text += Tx("\n\nThe plug-in functions have been switched off.", "\n\n插入功能已断开。");
    ShowMessage(ErrorTitle(), text);
    // Always -1, so callers can return failed() directly.
    return -1;
}

int PluginHost::description(QString& text) {
    // Without a library each call gives -1 and shows nothing.
    if (!lib_) return -1;
    PluginBuffers& b = *buf_;
    if (!Run(*buf_, "GetRSIPsDescription", lib_->entry().description, b.text, KV_PLUGIN_TEXT_BYTES,
             b.error))
        return failed();
    text = BufferText(b.text, KV_PLUGIN_TEXT_BYTES);
    return 0;
}

int PluginHost::itemCounts(int& pixel, int& threeD) {
    if (!lib_) return -1;
    int32_t p = 0, t = 0;
    if (!Run(*buf_, "GetRSIPsMenuItemsNumber", lib_->entry().itemsNumber, &p, &t, buf_->error))
        return failed();
    // Counts are clamped to 0..KV_PLUGIN_MAX_ITEMS, so a negative count reads no items and a huge
    // one is capped.
    pixel = std::clamp<int32_t>(p, 0, KV_PLUGIN_MAX_ITEMS);
    threeD = std::clamp<int32_t>(t, 0, KV_PLUGIN_MAX_ITEMS);
    return 0;
}

int PluginHost::item(int list, int index, QString& name, QString& itemDescription) {
    if (!lib_) return -1;
    PluginBuffers& b = *buf_;
    if (!Run(*buf_, "GetRSIPsMenuItems", lib_->entry().items, list, index, b.name, b.text, b.error))
        return failed();
    name = BufferText(b.name, KV_PLUGIN_TEXT_BYTES);
    itemDescription = BufferText(b.text, KV_PLUGIN_TEXT_BYTES);
    return 0;
}

int PluginHost::itemDescription(int list, const QString& name, QString& text) {
    if (!lib_) return -1;
    PluginBuffers& b = *buf_;
    const QByteArray n = name.toUtf8();
    if (!Run(*buf_, "GetRSIPsMenuItemDescription", lib_->entry().itemDescription, list,
             n.constData(), b.text, b.error))
        return failed();
    text = BufferText(b.text, KV_PLUGIN_TEXT_BYTES);
    return 0;
}

int PluginHost::select(const QString& pixelItem, const QString& threeDItem) {
    if (!lib_) return -1;
    const QByteArray p = pixelItem.toUtf8(), t = threeDItem.toUtf8();
    // n and s go in as the sizes offered and come back as the plug-in's answer.
    int32_t n = pixelSize_, s = threeDSize_;
    if (!Run(*buf_, "SetRSIPsMenuItemSelection", lib_->entry().setSelection, p.constData(),
             t.constData(), &n, &s, buf_->error))
        return failed();
    // The names and size are kept only after the plug-in accepted them.
    pixelItem_ = pixelItem;
    threeDItem_ = threeDItem;
    // A pixel size the plug-in sets below 1 becomes 1, one above the maximum becomes the maximum.
    pixelSize_ = std::clamp<int32_t>(n, 1, KV_PLUGIN_MAX_PIXEL_SIZE);
    // The 3D hand-off sends the study's actual grid; this is the size offered next time.
    threeDSize_ = kPluginDefault3DSize;
    return 0;
}

int PluginHost::put(int row, int column, const PluginSample& s) {
    if (!lib_) return -1;
    return Run(*buf_, "PutSourceImageDataToRSIPsBuff", lib_->entry().putSample, row, column, s.red,
               s.green, s.blue, s.value, buf_->error)
               ? 0
               : failed();
}

int PluginHost::call(int code, int size, PluginCallResult& out) {
    if (!lib_) return -1;
    PluginBuffers& b = *buf_;
    // The handle the plug-in returns names its result buffer for later result() calls.
    int32_t handle = 0;
    if (!Run(*buf_, "CallRSIPsFunction", lib_->entry().call, code, size, b.result, b.quantity,
             b.unit, &handle, b.error))
        return failed();
    out.result = BufferText(b.result, KV_PLUGIN_RESULT_BYTES);
    out.quantity = BufferText(b.quantity, kPluginQuantityBytes);
    out.unit = BufferText(b.unit, KV_PLUGIN_UNIT_BYTES);
    out.handle = handle;
    return 0;
}

int PluginHost::result(int32_t handle, int row, int column, PluginSample& s) {
    if (!lib_) return -1;
    // Read into a local copy so `s` is untouched when the call fails.
    PluginSample got;
    if (!Run(*buf_, "GetResultDataFromRSIPsBuff", lib_->entry().resultData, handle, row, column,
             &got.red, &got.green, &got.blue, &got.value, buf_->error))
        return failed();
    s = got;
    return 0;
}

// ---- what the studies call ----------------------------------------------------------------

int PluginHost::pixelStudy(int x, int y, const PluginPixelSampler& sample,
                           PluginPixelReadout& out) {
    // Returns 0 (no reading) when the plug-in is not active, and 1 with `out` filled.
    if (!active()) return 0;
    const int r = pixelRadius(), side = pixelWindowSide();
    int sent = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            PluginSample s;
            // Samples the sampler cannot give are skipped and leave that cell unsent; with r 1 and
            // side 3 the columns run from x-1 to x+1.
            if (!sample(x - r + j, y - r + i, s)) continue;
            if (!Run(*buf_, "PutSourceImageDataToRSIPsBuff", lib_->entry().putSample, i, j, s.red,
                     s.green, s.blue, s.value, buf_->error))
                return failed(true);
            ++sent;
        }
    // When nothing was sent the plug-in is not called.
    if (sent == 0) return 0;
    PluginBuffers& b = *buf_;
    int32_t handle = 0;
    if (!Run(*buf_, "CallRSIPsFunction", lib_->entry().call, KV_PLUGIN_CALL_PIXEL, side, b.result,
             b.quantity, b.unit, &handle, b.error))
        return failed(true);
    out.result = BufferText(b.result, KV_PLUGIN_RESULT_BYTES);
    out.quantity = BufferText(b.quantity, kPluginQuantityBytes);
    out.unit = BufferText(b.unit, KV_PLUGIN_UNIT_BYTES);
    out.value = LeadingInt(b.result);
    // Example: quantity "Height", result "12" and unit "m" give "Height 12 (m)", then cut to
    // kPluginLabelChars without splitting a surrogate pair.
    out.label = CutChars(out.quantity + u' ' + out.result + QStringLiteral(" (") + out.unit + u')',
                         kPluginLabelChars);
    quantity_ = out.quantity;
    unit_ = out.unit;
    label_ = out.label;
    return 1;
}

int PluginHost::pixelValue(int red, int green, int blue, long long& value, int32_t sampleValue) {
    if (!active()) return 0;
    PluginBuffers& b = *buf_;
    int32_t handle = 0;
    // One sample at cell (0, 0) and a call of size 1; the || skips the call when the put fails.
    if (!Run(*buf_, "PutSourceImageDataToRSIPsBuff", lib_->entry().putSample, 0, 0, red, green,
             blue, sampleValue, b.error) ||
        !Run(*buf_, "CallRSIPsFunction", lib_->entry().call, KV_PLUGIN_CALL_PIXEL, 1, b.result,
             b.quantity, b.unit, &handle, b.error))
        return failed(true);
    // The value is the leading integer of the result text, clamped to the int32 range.
    value = LeadingInt(b.result);
    return 1;
}

int PluginHost::process3D(const PluginGridView& g, QString& title) {
    if (!active()) return 0;
    // A bad grid is refused with -1 and no message before any call, and the switch stays as it is.
    if (g.size < 1 || g.size > KV_PLUGIN_MAX_3D_SIZE || g.stride < g.size || !g.red || !g.green ||
        !g.blue || !g.value)
        return -1;
    const int n = g.size;
    PluginBuffers& b = *buf_;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // stride lets the n by n block sit inside a wider array: cell (i, j) is element i *
            // stride + j.
            const int k = i * g.stride + j;
            if (!Run(*buf_, "PutSourceImageDataToRSIPsBuff", lib_->entry().putSample, i, j,
                     g.red[k], g.green[k], g.blue[k], g.value[k], b.error))
                return failed(true);
        }
    int32_t handle = 0;
    if (!Run(*buf_, "CallRSIPsFunction", lib_->entry().call, KV_PLUGIN_CALL_3D, n, b.result,
             b.quantity, b.unit, &handle, b.error))
        return failed(true);
    // The quantity text of this call becomes the study's title.
    const QString name = BufferText(b.quantity, kPluginQuantityBytes);
    // Read everything back before touching the grid: a failure half-way keeps it as it was.
    std::vector<PluginSample> got(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            PluginSample& s = got[size_t(i) * size_t(n) + size_t(j)];
            if (!Run(*buf_, "GetResultDataFromRSIPsBuff", lib_->entry().resultData, handle, i, j,
                     &s.red, &s.green, &s.blue, &s.value, b.error))
                return failed(true);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const PluginSample& s = got[size_t(i) * size_t(n) + size_t(j)];
            const int k = i * g.stride + j;
            g.red[k] = s.red;
            g.green[k] = s.green;
            g.blue[k] = s.blue;
            g.value[k] = s.value;
        }
    title = name;
    return 1;
}

} // namespace kv
