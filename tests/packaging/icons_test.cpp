// Checks the icons made for the hicolor theme against their drawings: each
// PNG has its size, repeats each pixel of its drawing a whole number of
// times (so it stays crisp) and is transparent around the drawing; the
// 16 x 16 drawing keeps to the 32 x 32 padlock it was made from.
#include <QImage>
#include <QString>
#include <QTest>

namespace {

const QString kIcons = QStringLiteral(TUVRA_ICON_DIR);
const QString kDrawings = QStringLiteral(TUVRA_RESOURCES_DIR "/icons");

QImage load(const QString& path, const char* format)
{
    QImage image;
    if (!image.load(path, format))
        qFatal("cannot load %s", qPrintable(path));
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage drawing(const QString& name)
{
    return load(kDrawings + QLatin1Char('/') + name + QStringLiteral(".xpm"), "XPM");
}

// Fully transparent pixels count as one colour, whatever their RGB.
QRgb canonical(QRgb pixel)
{
    return qAlpha(pixel) == 0 ? 0 : pixel;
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
    const auto row = [](int size, const char* source, int scale) {
        QTest::addRow("%dx%d", size, size) << size << QString::fromLatin1(source) << scale;
    };
    row(16, "padlock-16", 1);
    row(22, "padlock-16", 1);
    row(24, "padlock-16", 1);
    row(32, "padlock-transparent", 1);
    row(48, "padlock-16", 3);
    row(64, "padlock-transparent", 2);
    row(128, "padlock-transparent", 4);
    row(256, "padlock-transparent", 8);
}

void IconsTest::icon()
{
    QFETCH(int, size);
    QFETCH(QString, source);
    QFETCH(int, scale);
    const QImage icon = load(kIcons + QStringLiteral("/%1x%1/tuvra.png").arg(size), "PNG");
    const QImage from = drawing(source);
    QCOMPARE(icon.size(), QSize(size, size));

    const int left = (size - from.width() * scale) / 2;
    const int top = (size - from.height() * scale) / 2;
    QVERIFY(left >= 0 && top >= 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int sx = x - left, sy = y - top;
            const bool inside = sx >= 0 && sy >= 0 && sx < from.width() * scale && sy < from.height() * scale;
            const QRgb expected = inside ? canonical(from.pixel(sx / scale, sy / scale)) : 0;
            if (canonical(icon.pixel(x, y)) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is #%3, expected #%4")
                                     .arg(x).arg(y)
                                     .arg(canonical(icon.pixel(x, y)), 8, 16, QLatin1Char('0'))
                                     .arg(expected, 8, 16, QLatin1Char('0'))));
        }
    }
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
            const QRgb pixel = canonical(small.pixel(x, y));
            bool found = false;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    found = found || canonical(large.pixel(2 * x + dx, 2 * y + dy)) == pixel;
            if (!found)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) of padlock-16 has a colour that the padlock "
                                                "does not have there").arg(x).arg(y)));
        }
    }
}

QTEST_GUILESS_MAIN(IconsTest)
#include "icons_test.moc"
