// Build-time helper: turns an XPM icon into a PNG of the hicolor icon theme,
// each pixel repeated SCALE times in both directions (nearest neighbour, so
// the pixel art stays crisp) and centred on a transparent SIZE x SIZE square.
// Qt reads the XPM and writes the PNG, so the build needs no image tools
// besides Qt.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

int PositiveNumber(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 4096) ? static_cast<int>(value) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int scale = argc == 5 ? PositiveNumber(argv[2]) : 0;
    const int size = argc == 5 ? PositiveNumber(argv[3]) : 0;
    if (scale == 0 || size == 0) {
        std::fprintf(stderr, "usage: %s INPUT.xpm SCALE SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (!std::ifstream(argv[1])) {
        std::fprintf(stderr, "xpm-to-png: cannot open %s\n", argv[1]);
        return 1;
    }
    const QImage source = QImage(QString::fromLocal8Bit(argv[1]), "XPM").convertToFormat(QImage::Format_ARGB32);
    if (source.isNull()) {
        std::fprintf(stderr, "xpm-to-png: %s is not an XPM picture\n", argv[1]);
        return 1;
    }
    const int width = source.width() * scale, height = source.height() * scale;
    if (width > size || height > size || (size - width) % 2 != 0 || (size - height) % 2 != 0) {
        std::fprintf(stderr, "xpm-to-png: %s scaled by %d (%d x %d) cannot be centred in %d x %d\n",
                     argv[1], scale, width, height, size, size);
        return 1;
    }
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    const int left = (size - width) / 2, top = (size - height) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            icon.setPixel(left + x, top + y, source.pixel(x / scale, y / scale));
    if (!icon.save(QString::fromLocal8Bit(argv[4]), "PNG", 0)) {
        std::fprintf(stderr, "xpm-to-png: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
