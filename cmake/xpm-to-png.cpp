// Build-time helper: turns the XPM application icon into the PNG that the
// hicolor icon theme wants, so the build needs no image tools besides Qt.
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QImage image;
    if (!image.load(input, "XPM")) {
        std::fprintf(stderr, "xpm-to-png: cannot read %s as XPM\n", argv[1]);
        return 1;
    }
    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "xpm-to-png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
