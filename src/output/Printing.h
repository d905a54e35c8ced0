// Printing a window's drawing on paper, and copying a window's picture to the clipboard.
//
// The printer is chosen through the dialog runner (the system print dialog, or a PDF file when no
// printer is installed; tests hand in a PDF file). Each page maps the window's drawing
// isotropically: a logical page W units wide — W being the drawing's width — and
// H = W × Vp / Hp units high, where Hp × Vp is the printer's page in device pixels, so the
// drawing fills the page width and keeps its proportions.
//
// Windows that print their current view (map, line profile, 3D study) call PrintWindowPicture
// with a function that paints that view; windows whose content runs over several pages (the
// table browser) call PrintPages. Copy calls CopyWindowPicture with the window's back buffer.
//
// Every failure is told to the user here (message sink) and returns -1; a cancelled printer
// chooser is no failure: nothing is said and kPrintCancelled comes back. Callers only stop.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QImage;
class QPainter;
class QPicture;

namespace kv {

// Nothing was printed because the user cancelled the printer chooser (or the PDF file chooser
// that stands in for it when no printer is installed).
inline constexpr int kPrintCancelled = 1;

// Draws page `page` (from 0) into a painter whose logical page is `width` × `height` units.
using PrintPageFunction = std::function<void(QPainter& painter, int page, int width, int height)>;
// How many pages a logical page `width` × `height` units needs (at least 1).
using PageCountFunction = std::function<int(int width, int height)>;

// A page width of kScreenSizePage units keeps a drawing the size a screen of
// kScreenDotsPerInch gives it: one unit is 1/96 inch (0.75 pt) whatever the printer's
// resolution, so a 12-pixel font prints at 9 pt. What is wider than the page goes on more pages.
inline constexpr int kScreenSizePage = 0;
inline constexpr int kScreenDotsPerInch = 96;
// Units across a page `devicePixels` wide at `dotsPerInch` when one unit is 1/96 inch (at
// least 1).
int ScreenSizeWidth(int devicePixels, int dotsPerInch);

// Asks for a printer and prints the pages as document `documentName`, each page `width` units
// wide (kScreenSizePage: at screen size). 0 on success; kPrintCancelled, without a message,
// when the user cancelled the printer chooser; -1 when there is no printer (message "Cannot
// find printer"), or the printer could not start the document or a page (the job is aborted,
// message shown).
int PrintPages(const QString& documentName, int width, const PageCountFunction& pageCount,
               const PrintPageFunction& drawPage);

// Logical page height for a drawing `width` units wide on a printer page of hp × vp pixels.
int LogicalPageHeight(int width, int hp, int vp);

// The window extent of the page mapping: (W, W × Vp / Hp), integer division. An empty size for
// W ≤ 0 or a page without pixels (nothing sensible to map). PrintMapping(800, 4800, 6600) is
// (800, 1100).
QSize PrintMapping(int w, int hp, int vp);

// Paints a window's current picture in the window's own pixels: (0, 0) is the client area's
// top-left corner, one unit is one pixel. It may only read what the window already holds
// (caches, back buffer): printing never queries a database.
using PictureDrawFunction = std::function<void(QPainter& painter)>;

// Prints one page, document "PrintAccess": the drawing is recorded first (before the printer is
// asked for, so the picture is the one the user saw), then replayed onto the page with the
// mapping above. `client` is the window's client size; a zero width is refused (message, -1)
// before any printer is asked for. 0 printed; kPrintCancelled when the user cancelled the
// printer chooser (no message); -1 refused, no printer ("Cannot find printer"), or the printer
// failed (job aborted, message shown).
int PrintWindowPicture(const QSize& client, const PictureDrawFunction& draw);

// Replays a recorded window picture (one unit a window pixel) onto the device of `page` — a
// printer, or an image in tests — with the mapping above for a window `width` pixels wide,
// whatever the device's resolution. False when the mapping is degenerate (nothing drawn).
bool PlayWindowPicture(QPainter& page, const QPicture& picture, int width);

// Puts a copy of `picture` (a window's client picture, taken from its back buffer) on the
// clipboard as an image. 0 done; -1 when there is no picture or no clipboard: a message is
// shown and the clipboard is left as it was.
int CopyWindowPicture(const QImage& picture);

} // namespace kv
