// Build-time helper: turns an XPM icon into a PNG of the hicolor icon theme,
// scaled and centred as ScaledIcon.h says. Qt reads the XPM and writes the
// PNG, so the build needs no image tools besides Qt.
#include <cstdio>

#include "ScaledIcon.h"

int main(int argc, char** argv)
{
    const int scale = argc == 5 ? PositiveNumber(argv[2]) : 0;
    const int size = argc == 5 ? PositiveNumber(argv[3]) : 0;
    if (scale == 0 || size == 0) {
        std::fprintf(stderr, "usage: %s INPUT.xpm SCALE SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    std::string error;
    const QImage icon = ScaledIcon(argv[1], scale, size, error);
    if (icon.isNull()) {
        std::fprintf(stderr, "xpm-to-png: %s\n", error.c_str());
        return 1;
    }
    if (!icon.save(QString::fromLocal8Bit(argv[4]), "PNG", 0)) {
        std::fprintf(stderr, "xpm-to-png: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
