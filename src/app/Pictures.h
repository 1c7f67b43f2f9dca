#pragma once
// The form description's pictures, compiled in. XPM is C source, so the
// files are built into the program as they stand and read from memory by
// Qt's own XPM reader, which is part of Qt Gui: no image plugin is loaded
// for them.

#include <QPixmap>

#include <string_view>
#include <vector>

// The picture named as in the form description ("glyphs/check.xpm"); a
// null pixmap for a name that is not one of them. "icons/padlock.xpm", the
// window icon, is no file: it is icons/padlock-transparent.xpm on white.
QPixmap Picture(std::string_view name);

// The drawings of a glyph made for larger scales, each laid out as the
// glyph is, for the picture as Picture() gives it; none for a picture
// drawn at one size only.
std::vector<QPixmap> LargerDrawings(const QPixmap& picture);
