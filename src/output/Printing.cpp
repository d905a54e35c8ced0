#include "output/Printing.h"

#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace kv {

int LogicalPageHeight(int width, int hp, int vp) {
    if (hp <= 0) return 0;
    return int((long long)width * vp / hp);
}

int PrintPages(const QString& documentName, int width, const PageCountFunction& pageCount,
               const PrintPageFunction& drawPage) {
    QPrinter printer(QPrinter::HighResolution);
    if (!Dialogs().choosePrinter(printer)) {
        ShowMessage(Tx("Error message", " 错误"), Tx("Cannot find printer", "找不到打印机"));
        return -1;
    }
    printer.setDocName(documentName);
    QPainter painter;
    if (!painter.begin(&printer)) return -1;
    const int hp = painter.device()->width(), vp = painter.device()->height();
    const int w = std::max(1, width);
    const int h = std::max(1, LogicalPageHeight(w, hp, vp));
    const int pages = std::max(1, pageCount(h));
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage()) {
            painter.end();
            return -1;
        }
        painter.save();
        painter.setWindow(0, 0, w, h);
        painter.setViewport(0, 0, hp, vp);
        drawPage(painter, page, w, h);
        painter.restore();
    }
    return painter.end() ? 0 : -1;
}

} // namespace kv
