// Build-time helper for the Windows programs: turns XPM drawings into one
// icon file for the resource compiler, an image for each size, scaled and
// centred as ScaledIcon.h says. It runs on the build machine, built with
// the host's Qt, which reads the XPM.
#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "ScaledIcon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 32-bit image: header, colour rows bottom up, then the 1-bit mask rows
// (set = transparent), each padded to four bytes.
Bytes Bitmap(const QImage& pixels)
{
    const int width = pixels.width(), height = pixels.height();
    const int maskStride = ((width + 31) / 32) * 4;
    Bytes image;
    Put32(image, 40);
    Put32(image, width);
    Put32(image, 2 * height); // colour and mask
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);
    Put32(image, width * height * 4 + maskStride * height);
    for (int i = 0; i < 4; ++i)
        Put32(image, 0);
    Bytes mask;
    for (int y = height - 1; y >= 0; --y) {
        Bytes maskRow(maskStride, 0);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = pixels.pixel(x, y);
            // A clear pixel is written as 0 whatever colour Qt gave it.
            Put32(image, qAlpha(colour) == 0 ? 0 : colour);
            if (qAlpha(colour) == 0)
                maskRow[x / 8] |= 0x80 >> (x % 8);
        }
        mask.insert(mask.end(), maskRow.begin(), maskRow.end());
    }
    image.insert(image.end(), mask.begin(), mask.end());
    return image;
}

// The 256 px image as a PNG, as Windows keeps its own: a bitmap of that
// size would be a quarter of a megabyte in each program.
Bytes Png(const QImage& pixels)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!pixels.save(&buffer, "PNG", 0))
        return {};
    return Bytes(png.begin(), png.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico INPUT.xpm SCALE SIZE [INPUT.xpm SCALE SIZE]...\n", argv[0]);
        return 2;
    }
    std::vector<Bytes> images;
    std::vector<int> sizes;
    for (int at = 2; at < argc; at += 3) {
        const int scale = PositiveNumber(argv[at + 1]), size = PositiveNumber(argv[at + 2]);
        if (scale == 0 || size == 0 || size > 256) {
            std::fprintf(stderr, "xpm-to-ico: %s: the scale and size must be whole numbers, the size at most 256\n",
                         argv[at]);
            return 2;
        }
        std::string error;
        const QImage icon = ScaledIcon(argv[at], scale, size, error);
        if (icon.isNull()) {
            std::fprintf(stderr, "xpm-to-ico: %s\n", error.c_str());
            return 1;
        }
        images.push_back(size == 256 ? Png(icon) : Bitmap(icon));
        if (images.back().empty()) {
            std::fprintf(stderr, "xpm-to-ico: %s: cannot make a PNG of it\n", argv[at]);
            return 1;
        }
        sizes.push_back(size);
    }

    // The directory, one entry per image, then the images in that order.
    Bytes file;
    Put16(file, 0);
    Put16(file, 1); // icon
    Put16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(sizes[i] == 256 ? 0 : sizes[i]);
        file.push_back(sizes[i] == 256 ? 0 : sizes[i]);
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<std::uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const Bytes& image : images)
        file.insert(file.end(), image.begin(), image.end());

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "xpm-to-ico: %s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
