// Printing a window's drawing on paper, one or more pages.
//
// The printer is chosen through the dialog runner (the system print dialog, or a PDF file when no
// printer is installed; tests hand in a PDF file). Each page maps the window's drawing
// isotropically: a logical page W units wide — W being the drawing's width — and
// H = W × Vp / Hp units high, where Hp × Vp is the printer's page in device pixels, so the
// drawing fills the page width and keeps its proportions.
#pragma once

#include <QString>
#include <functional>

class QPainter;

namespace kv {

// Draws page `page` (from 0) into a painter whose logical page is `width` × `height` units.
using PrintPageFunction = std::function<void(QPainter& painter, int page, int width, int height)>;
// How many pages a logical page `height` units high needs (at least 1).
using PageCountFunction = std::function<int(int height)>;

// Asks for a printer and prints the pages as document `documentName`. 0 on success; -1 when no
// printer was chosen (message "Cannot find printer", also after a cancelled print dialog) or the
// printer could not start the document.
int PrintPages(const QString& documentName, int width, const PageCountFunction& pageCount,
               const PrintPageFunction& drawPage);

// Logical page height for a drawing `width` units wide on a printer page of hp × vp pixels.
int LogicalPageHeight(int width, int hp, int vp);

} // namespace kv
