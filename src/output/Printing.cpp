#include "output/Printing.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <algorithm>

namespace kv {
namespace {

const char* const kPrintDocument = "PrintAccess";

QString errorTitle() {
    return Tx("Error message", " 错误");
}

void printerFailed() {
    ShowMessage(errorTitle(),
                Tx("The printer could not print the document", "打印机未能打印该文档"));
}

// Asks for a printer and starts the document on it: 0 started; kPrintCancelled when the user
// cancelled the chooser (nothing is said: a cancel is no error); -1 (message shown) when there
// is no printer or the document could not start.
int startDocument(QPrinter& printer, QPainter& painter, const QString& documentName) {
    switch (Dialogs().choosePrinter(printer)) {
    case PrinterChoice::Cancelled:
        return kPrintCancelled;
    case PrinterChoice::NoPrinter:
        ShowMessage(errorTitle(), Tx("Cannot find printer", "找不到打印机"));
        return -1;
    case PrinterChoice::Chosen:
        break;
    }
    printer.setDocName(documentName);
    if (!painter.begin(&printer)) {
        printer.abort();
        printerFailed();
        return -1;
    }
    return 0;
}

// Ends the document; a failure at the end is a failed print too.
int endDocument(QPrinter& printer, QPainter& painter) {
    if (painter.end() && printer.printerState() != QPrinter::Error) return 0;
    printerFailed();
    return -1;
}

} // namespace

int LogicalPageHeight(int width, int hp, int vp) {
    if (hp <= 0) return 0;
    return int((long long)width * vp / hp);
}

QSize PrintMapping(int w, int hp, int vp) {
    if (w <= 0 || hp <= 0 || vp <= 0) return {0, 0};
    return {w, LogicalPageHeight(w, hp, vp)};
}

int ScreenSizeWidth(int devicePixels, int dotsPerInch) {
    if (dotsPerInch <= 0) return 1;
    return std::max(1, int((long long)devicePixels * kScreenDotsPerInch / dotsPerInch));
}

int PrintPages(const QString& documentName, int width, const PageCountFunction& pageCount,
               const PrintPageFunction& drawPage) {
    QPrinter printer(QPrinter::HighResolution);
    QPainter painter;
    if (const int started = startDocument(printer, painter, documentName); started != 0)
        return started;
    const int hp = painter.device()->width(), vp = painter.device()->height();
    const int w = width == kScreenSizePage ? ScreenSizeWidth(hp, painter.device()->logicalDpiX())
                                           : std::max(1, width);
    const int h = std::max(1, LogicalPageHeight(w, hp, vp));
    const int pages = std::max(1, pageCount(w, h));
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            printerFailed();
            return -1;
        }
        painter.save();
        painter.setWindow(0, 0, w, h);
        painter.setViewport(0, 0, hp, vp);
        drawPage(painter, page, w, h);
        painter.restore();
    }
    return endDocument(printer, painter);
}

bool PlayWindowPicture(QPainter& page, const QPicture& picture, int width) {
    QPaintDevice* device = page.device();
    if (!device) return false;
    const QSize extent = PrintMapping(width, device->width(), device->height());
    if (extent.isEmpty()) return false;
    page.save();
    page.setWindow(0, 0, extent.width(), extent.height());
    page.setViewport(0, 0, device->width(), device->height());
    // A picture replays scaled by the device's resolution over its own; the mapping above
    // already places one window pixel, so that scale is taken back out.
    page.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
               double(picture.logicalDpiY()) / device->logicalDpiY());
    page.drawPicture(0, 0, picture);
    page.restore();
    return true;
}

int PrintWindowPicture(const QSize& client, const PictureDrawFunction& draw) {
    const int w = client.width();
    if (w <= 0 || client.height() <= 0) {
        ShowMessage(errorTitle(), Tx("The window has no picture to print", "窗口没有可打印的图像"));
        return -1;
    }
    // The drawing is recorded before the print dialog shows, as the window looked.
    QPicture picture;
    {
        QPainter recorder(&picture);
        recorder.setClipRect(0, 0, w, client.height());
        draw(recorder);
    }
    QPrinter printer(QPrinter::HighResolution);
    QPainter painter;
    if (const int started = startDocument(printer, painter, QString::fromLatin1(kPrintDocument));
        started != 0)
        return started;
    if (!PlayWindowPicture(painter, picture, w)) {
        printer.abort();
        painter.end();
        printerFailed();
        return -1;
    }
    return endDocument(printer, painter);
}

int CopyWindowPicture(const QImage& picture) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        ShowMessage(Tx("Error message", "错误信息"), QStringLiteral("hDCCompatible = 0"));
        return -1;
    }
    const QImage copy = picture.copy(); // its own pixels: the window goes on drawing
    if (copy.isNull()) {
        ShowMessage(Tx("Error message", "错误信息"), QStringLiteral("hbmMemory = 0"));
        return -1;
    }
    clipboard->setImage(copy);
    return 0;
}

} // namespace kv
