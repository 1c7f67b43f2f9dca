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

#include "IconTable.h"

namespace {

const QString kIcons = QStringLiteral(TUVRA_ICON_DIR);
const QString kDrawings = QStringLiteral(TUVRA_RESOURCES_DIR "/icons/");

constexpr QRgb kBlack = 0xFF000000, kMaroon = 0xFF800000;

QImage drawing(const QString& name)
{
    const QImage pixels(kDrawings + name + QStringLiteral(".xpm"), "XPM");
    if (pixels.isNull())
        qFatal("cannot load the drawing %s", qPrintable(name));
    return pixels.convertToFormat(QImage::Format_ARGB32);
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
    const QImage from = drawing(source);

    std::map<QRgb, int> expected, found;
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            if (opaque(from.pixel(x, y)))
                expected[from.pixel(x, y)] += scale * scale;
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

    const QRect drawn = drawnPart(from.width(), from.height(), [&](int x, int y) { return from.pixel(x, y); });
    const QRect shown = drawnPart(size, size, [&](int x, int y) { return icon.pixel(x, y); });
    QCOMPARE(shown.size(), drawn.size() * scale);
    // The clear frame around the drawing is as wide on each side.
    QCOMPARE(shown.left() - drawn.left() * scale, size - 1 - shown.right() - (from.width() - 1 - drawn.right()) * scale);
    QCOMPARE(shown.top() - drawn.top() * scale, size - 1 - shown.bottom() - (from.height() - 1 - drawn.bottom()) * scale);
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
    const QImage small = drawing(QStringLiteral("padlock-16"));
    const QImage large = drawing(QStringLiteral("padlock-transparent"));
    QCOMPARE(small.size(), QSize(16, 16));
    QCOMPARE(large.size(), QSize(32, 32));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = small.pixel(x, y);
            bool found = false;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    found = found || large.pixel(2 * x + dx, 2 * y + dy) == pixel;
            if (!found)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) of padlock-16 has a colour that the padlock "
                                                "does not have there").arg(x).arg(y)));
        }
    }
}

QTEST_GUILESS_MAIN(IconsTest)
#include "icons_test.moc"
