#pragma once
// A window's width that leaves its whole caption readable in the desktop's
// title bar. Qt sizes a message box by its text and gives the caption only
// a small allowance, so a short message gave a box whose title bar cut its
// own caption ("Ту…1.0").

class QMessageBox;
class QWidget;

// The least width of the window, in its own pixels, at which its caption
// fits between the title bar's icon and buttons: in the desktop's title font
// (bold where the desktop names none, as most draw titles) beside a menu
// icon and minimize, maximize and close buttons; on Wayland also wide
// enough for Qt's own title bar, which centres the caption over the whole
// width.
int CaptionWidth(const QWidget& window);

// Makes the box at least CaptionWidth() wide, whatever its message.
void WidenForCaption(QMessageBox& box);
