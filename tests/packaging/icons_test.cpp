// Checks the icons made for the hicolor theme against facts of their
// drawings: each PNG has its size; its pixels are opaque or clear; every
// colour of the drawing covers scale x scale times as many pixels; the
// drawn part is made of whole scale x scale blocks, centred as the drawing
// is in its own square, shackle on top, with the keyhole in the middle.
// The 16 x 16 drawing keeps to the 32 x 32 padlock it was made from.
#include <QImage>
#include <QString>
#include <QTest>

#include <map>
#include <optional>

#include "IconTable.h"
#include "XpmPixels.h"

namespace {

const QString kIcons = QStringLiteral(TUVRA_ICON_DIR);
const std::string kDrawings = TUVRA_RESOURCES_DIR "/icons/";

constexpr QRgb kBlack = 0xFF000000, kMaroon = 0xFF800000;

XpmPixels drawing(const QString& name)
{
    const std::optional<XpmPixels> pixels = ReadXpmFile(kDrawings + name.toStdString() + ".xpm");
    if (!pixels)
        qFatal("cannot load the drawing %s", qPrintable(name));
    return *pixels;
}

QRgb at(const XpmPixels& pixels, int x, int y)
{
    return pixels.argb[static_cast<std::size_t>(y) * pixels.width + x];
}

bool opaque(QRgb pixel)
{
    return qAlpha(pixel) != 0;
}

// The smallest rectangle holding every drawn pixel.
template <class Pixel>
QRect drawnPart(int width, int height, Pixel pixel)
{
    QRect part;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (opaque(pixel(x, y)))
                part |= QRect(x, y, 1, 1);
    return part;
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void icon_data();
    void icon();
    void smallDrawingFollowsThePadlock();
};

void IconsTest::icon_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("scale");
    for (const IconRow& row : kIconTable)
        QTest::addRow("%dx%d", row.size, row.size) << row.size << QString::fromLatin1(row.drawing) << row.scale;
}

void IconsTest::icon()
{
    QFETCH(int, size);
    QFETCH(QString, source);
    QFETCH(int, scale);
    QImage icon;
    QVERIFY(icon.load(kIcons + QStringLiteral("/%1x%1/tuvra.png").arg(size), "PNG"));
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    const XpmPixels from = drawing(source);

    std::map<QRgb, int> expected, found;
    for (const std::uint32_t pixel : from.argb)
        if (opaque(pixel))
            expected[pixel] += scale * scale;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            QVERIFY2(qAlpha(pixel) == 0 || qAlpha(pixel) == 255,
                     qPrintable(QStringLiteral("(%1, %2) is half transparent").arg(x).arg(y)));
            if (opaque(pixel))
                ++found[pixel];
        }
    }
    QVERIFY(found == expected);

    const QRect drawn = drawnPart(from.width, from.height, [&](int x, int y) { return at(from, x, y); });
    const QRect shown = drawnPart(size, size, [&](int x, int y) { return icon.pixel(x, y); });
    QCOMPARE(shown.size(), drawn.size() * scale);
    // The clear frame around the drawing is as wide on each side.
    QCOMPARE(shown.left() - drawn.left() * scale, size - 1 - shown.right() - (from.width - 1 - drawn.right()) * scale);
    QCOMPARE(shown.top() - drawn.top() * scale, size - 1 - shown.bottom() - (from.height - 1 - drawn.bottom()) * scale);
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        for (int x = shown.left(); x <= shown.right(); ++x) {
            const QRgb corner = icon.pixel(x - (x - shown.left()) % scale, y - (y - shown.top()) % scale);
            if (icon.pixel(x, y) != corner)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) differs from its block").arg(x).arg(y)));
        }
    }
    for (int x = shown.left(); x <= shown.right(); ++x) {
        if (opaque(icon.pixel(x, shown.top())))
            QCOMPARE(icon.pixel(x, shown.top()), kBlack);
        if (opaque(icon.pixel(x, shown.bottom())))
            QCOMPARE(icon.pixel(x, shown.bottom()), kMaroon);
    }
    QCOMPARE(icon.pixel(size / 2 - 1, size / 2), kBlack);
    QCOMPARE(icon.pixel(size / 2, size / 2), kBlack);
}

// Each pixel of the small drawing takes a colour found in the matching
// 2 x 2 block of the 32 x 32 padlock, so both show the same padlock.
void IconsTest::smallDrawingFollowsThePadlock()
{
    const XpmPixels small = drawing(QStringLiteral("padlock-16"));
    const XpmPixels large = drawing(QStringLiteral("padlock-transparent"));
    QCOMPARE(QSize(small.width, small.height), QSize(16, 16));
    QCOMPARE(QSize(large.width, large.height), QSize(32, 32));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = at(small, x, y);
            bool found = false;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    found = found || at(large, 2 * x + dx, 2 * y + dy) == pixel;
            if (!found)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) of padlock-16 has a colour that the padlock "
                                                "does not have there").arg(x).arg(y)));
        }
    }
}

QTEST_GUILESS_MAIN(IconsTest)
#include "icons_test.moc"
