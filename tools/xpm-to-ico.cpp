// Build-time helper for the Windows program: turns an XPM picture into a
// 32-bit icon file for the resource compiler. It runs on the build
// machine, built with the host's Qt, which reads the XPM.
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

int Fail(const char* what, const char* file)
{
    std::fprintf(stderr, "xpm-to-ico: %s: %s\n", file, what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.ico\n", argv[0]);
        return 2;
    }
    if (!std::ifstream(argv[1]))
        return Fail("cannot open", argv[1]);
    const QImage pixels = QImage(QString::fromLocal8Bit(argv[1]), "XPM").convertToFormat(QImage::Format_ARGB32);
    if (pixels.isNull())
        return Fail("not an XPM picture", argv[1]);
    const int width = pixels.width(), height = pixels.height();
    if (width > 256 || height > 256)
        return Fail("larger than an icon can be", argv[1]);

    // One 32-bit image: header, colour rows bottom up, then the 1-bit mask
    // rows (set = transparent), each padded to four bytes.
    std::vector<std::uint8_t> image;
    const int maskStride = ((width + 31) / 32) * 4;
    Put32(image, 40);
    Put32(image, width);
    Put32(image, 2 * height); // colour and mask
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);
    Put32(image, width * height * 4 + maskStride * height);
    for (int i = 0; i < 4; ++i)
        Put32(image, 0);
    std::vector<std::uint8_t> mask;
    for (int y = height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> maskRow(maskStride, 0);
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

    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1); // icon
    Put16(file, 1); // one image
    file.push_back(width == 256 ? 0 : width);
    file.push_back(height == 256 ? 0 : height);
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, image.size());
    Put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush())
        return Fail("cannot write", argv[2]);
    return 0;
}
