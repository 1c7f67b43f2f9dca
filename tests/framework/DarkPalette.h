#pragma once
// Light text on a dark face, as a dark desktop theme gives it (Adwaita's
// dark greys).

#include <QColor>
#include <QPalette>

inline QPalette DarkPalette()
{
    QPalette colours(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        colours.setColor(role, QColor(0xee, 0xee, 0xee));
    colours.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    return colours;
}
