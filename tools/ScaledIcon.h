#pragma once
// An XPM drawing as an icon of SIZE x SIZE: each pixel repeated SCALE
// times in both directions (nearest neighbour, so the pixel art stays
// crisp), centred on a transparent square. Shared by the build's icon
// converters.
#include <QImage>
#include <QString>

#include <cstdlib>
#include <fstream>
#include <string>

inline int PositiveNumber(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 4096) ? static_cast<int>(value) : 0;
}

// The icon, or a null image and why in `error`.
inline QImage ScaledIcon(const char* xpm, int scale, int size, std::string& error)
{
    if (!std::ifstream(xpm)) {
        error = std::string("cannot open ") + xpm;
        return {};
    }
    const QImage source = QImage(QString::fromLocal8Bit(xpm), "XPM").convertToFormat(QImage::Format_ARGB32);
    if (source.isNull()) {
        error = std::string(xpm) + " is not an XPM picture";
        return {};
    }
    const int width = source.width() * scale, height = source.height() * scale;
    if (width > size || height > size || (size - width) % 2 != 0 || (size - height) % 2 != 0) {
        error = std::string(xpm) + " scaled by " + std::to_string(scale) + " (" + std::to_string(width) + " x " +
                std::to_string(height) + ") cannot be centred in " + std::to_string(size) + " x " +
                std::to_string(size);
        return {};
    }
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    const int left = (size - width) / 2, top = (size - height) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            icon.setPixel(left + x, top + y, source.pixel(x / scale, y / scale));
    return icon;
}
