#include "Pictures.h"

#include <QImage>

#include <cstring>
#include <iterator>
#include <vector>

#include "XpmPixels.h"

namespace {

#include "glyphs/check.xpm"
#include "glyphs/cross.xpm"
#include "glyphs/run.xpm"
#include "icons/padlock-transparent.xpm"
#include "icons/padlock.xpm"

struct NamedPicture {
    std::string_view name;
    const char* const* data;
    std::size_t strings;
};

template <std::size_t N>
constexpr NamedPicture Named(std::string_view name, const char* (&data)[N])
{
    return {name, data, N};
}

const NamedPicture pictures[] = {
    Named("glyphs/check.xpm", check_xpm),
    Named("glyphs/cross.xpm", cross_xpm),
    Named("glyphs/run.xpm", run_xpm),
    Named("icons/padlock.xpm", padlock_xpm),
    Named("icons/padlock-transparent.xpm", padlock_transparent_xpm),
};

QPixmap Decode(const NamedPicture& picture)
{
    const std::vector<std::string_view> strings(picture.data, picture.data + picture.strings);
    const std::optional<XpmPixels> pixels = ReadXpm(strings);
    // A picture drawn outside the reader's form still shows, read by Qt.
    if (!pixels)
        return QPixmap(picture.data);
    // Every pixel is opaque or fully transparent, so the colours are
    // premultiplied as they stand.
    QImage image(pixels->width, pixels->height, QImage::Format_ARGB32_Premultiplied);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels->width) * sizeof(std::uint32_t);
    for (int y = 0; y < pixels->height; ++y)
        std::memcpy(image.scanLine(y), pixels->argb.data() + static_cast<std::size_t>(y) * pixels->width, rowBytes);
    return QPixmap::fromImage(std::move(image));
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
