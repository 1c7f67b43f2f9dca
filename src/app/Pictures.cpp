#include "Pictures.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "XpmPixels.h"

namespace {

#include "glyphs/check.xpm"
#include "glyphs/cross.xpm"
#include "glyphs/run.xpm"
#include "icons/padlock-transparent.xpm"

struct NamedPicture {
    std::string_view name;
    const char* const* data;
    std::size_t strings;
    // Shown where the drawing is see-through; 0 leaves it see-through.
    std::uint32_t background;
};

template <std::size_t N>
constexpr NamedPicture Named(std::string_view name, const char* (&data)[N], std::uint32_t background = 0)
{
    return {name, data, N, background};
}

const NamedPicture pictures[] = {
    Named("glyphs/check.xpm", check_xpm),
    Named("glyphs/cross.xpm", cross_xpm),
    Named("glyphs/run.xpm", run_xpm),
    Named("icons/padlock-transparent.xpm", padlock_transparent_xpm),
    // The window icon is the one padlock drawing on white.
    Named("icons/padlock.xpm", padlock_transparent_xpm, 0xFFFFFFFFu),
};

QPixmap Decode(const NamedPicture& picture)
{
    const std::vector<std::string_view> strings(picture.data, picture.data + picture.strings);
    std::optional<XpmPixels> pixels = ReadXpm(strings);
    if (!pixels)
        return {};
    if (picture.background != 0)
        std::replace(pixels->argb.begin(), pixels->argb.end(), std::uint32_t{0}, picture.background);
    return QPixmap::fromImage(XpmImage(*pixels));
}

} // namespace

QImage XpmImage(const XpmPixels& pixels)
{
    // Every pixel is opaque or fully transparent, so the colours are
    // premultiplied as they stand.
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32_Premultiplied);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * sizeof(std::uint32_t);
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width, rowBytes);
    return image;
}

QPixmap Picture(std::string_view name)
{
    for (const NamedPicture& picture : pictures) {
        if (picture.name == name)
            return Decode(picture);
    }
    return {};
}
