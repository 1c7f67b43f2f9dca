#include "Pictures.h"

#include <QImage>

#include <map>

namespace {

#include "glyphs/check-23.xpm"
#include "glyphs/check-27.xpm"
#include "glyphs/check.xpm"
#include "glyphs/cross-23.xpm"
#include "glyphs/cross-27.xpm"
#include "glyphs/cross.xpm"
#include "glyphs/run-23.xpm"
#include "glyphs/run-27.xpm"
#include "glyphs/run.xpm"
#include "icons/padlock-transparent.xpm"

struct NamedPicture {
    std::string_view name;
    const char* const* data;
    // Shown where the drawing is see-through.
    bool onWhite = false;
    // The same picture drawn for 125 % and 150 %; 200 % doubles the first.
    const char* const* larger[2] = {};
};

const NamedPicture pictures[] = {
    {"glyphs/check.xpm", check_xpm, false, {check_23_xpm, check_27_xpm}},
    {"glyphs/cross.xpm", cross_xpm, false, {cross_23_xpm, cross_27_xpm}},
    {"glyphs/run.xpm", run_xpm, false, {run_23_xpm, run_27_xpm}},
    {"icons/padlock-transparent.xpm", padlock_transparent_xpm},
    // The window icon is the one padlock drawing on white.
    {"icons/padlock.xpm", padlock_transparent_xpm, true},
};

// Read once: the application icon and the window icon are the one drawing.
const QImage& Drawing(const char* const* data)
{
    static std::map<const char* const*, QImage> read;
    auto found = read.find(data);
    if (found == read.end())
        found = read.emplace(data, QImage(data)).first;
    return found->second;
}

QPixmap Decode(const NamedPicture& picture)
{
    const QImage& drawing = Drawing(picture.data);
    if (drawing.isNull() || !picture.onWhite)
        return QPixmap::fromImage(drawing);
    // Every pixel is opaque or clear, so the clear ones turn white.
    QImage image = drawing.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) == 0)
                row[x] = qRgb(255, 255, 255);
    }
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

std::vector<QPixmap> LargerDrawings(const QPixmap& picture)
{
    const QImage shown = picture.toImage();
    for (const NamedPicture& named : pictures) {
        if (named.larger[0] == nullptr || Decode(named).toImage() != shown)
            continue;
        std::vector<QPixmap> drawings;
        for (const char* const* data : named.larger)
            drawings.push_back(QPixmap::fromImage(Drawing(data)));
        return drawings;
    }
    return {};
}
