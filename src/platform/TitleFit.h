// Dialogs as wide as their titles: a window manager cuts a title that does not fit the window
// ("Export … Options"), so a dialog narrower than its title is widened before it is shown.
#pragma once

#include <QString>

class QFont;
class QMessageBox;
class QWidget;

namespace kv {

// Pure: the width a window needs to show `title` whole in a title bar drawn with `titleFont`,
// with room for the window manager's icon and buttons.
int TitleFitWidth(const QString& title, const QFont& titleFont);

// The font title bars are taken to use: the application's, bold.
QFont TitleBarFont();

// Gives a dialog at least TitleFitWidth of its window title (never more than the screen).
void FitWidthToTitle(QWidget& dialog);
// The width a dialog not shown yet will be shown at: its own size when it was given one, else
// its size hint, and never less than its least width.
int ShownWidth(const QWidget& dialog);
// The same for a message box, which sizes itself when shown.
void FitWidthToTitle(QMessageBox& box);

} // namespace kv
