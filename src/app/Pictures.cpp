#include "Pictures.h"

#include <QImage>
#include <QPainter>

namespace {

#include "glyphs/check.xpm"
#include "glyphs/cross.xpm"
#include "glyphs/run.xpm"
#include "icons/padlock-transparent.xpm"

struct NamedPicture {
    std::string_view name;
    const char* const* data;
    // Shown where the drawing is see-through.
    bool onWhite = false;
};

const NamedPicture pictures[] = {
    {"glyphs/check.xpm", check_xpm},
    {"glyphs/cross.xpm", cross_xpm},
    {"glyphs/run.xpm", run_xpm},
    {"icons/padlock-transparent.xpm", padlock_transparent_xpm},
    // The window icon is the one padlock drawing on white.
    {"icons/padlock.xpm", padlock_transparent_xpm, true},
};

QPixmap Decode(const NamedPicture& picture)
{
    const QImage drawing(picture.data);
    if (drawing.isNull() || !picture.onWhite)
        return QPixmap::fromImage(drawing);
    QImage image(drawing.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, drawing);
    return QPixmap::fromImage(image);
}

} // namespace

QPixmap Picture(std::string_view name)
{
    for (const NamedPicture& picture : pictures) {
        if (picture.name == name)
            return Decode(picture);
    }
    return {};
}
