// Checks the hand-drawn pixmaps for what a slip in editing them would break:
// size, palette, the transparent colour, the disabled half and the icons.
#include <QImage>
#include <QSet>
#include <QString>
#include <QTest>

#include <utility>
#include <vector>

#include "Pictures.h"

namespace {

const QString kResources = QStringLiteral(TUVRA_RESOURCES_DIR);

constexpr QRgb kBlack = 0xFF000000, kMaroon = 0xFF800000, kGreen = 0xFF008000,
               kOlive = 0xFF808000, kNavy = 0xFF000080, kPurple = 0xFF800080,
               kTeal = 0xFF008080, kGrey = 0xFF808080, kSilver = 0xFFC0C0C0,
               kRed = 0xFFFF0000, kLime = 0xFF00FF00, kYellow = 0xFFFFFF00,
               kBlue = 0xFF0000FF, kFuchsia = 0xFFFF00FF, kAqua = 0xFF00FFFF,
               kWhite = 0xFFFFFFFF;

const QSet<QRgb> kStandard16 = {kBlack, kMaroon, kGreen, kOlive, kNavy, kPurple, kTeal, kGrey,
                                kSilver, kRed, kLime, kYellow, kBlue, kFuchsia, kAqua, kWhite};

constexpr int kHalf = 18;

QImage loadFile(const QString& relative)
{
    const QImage image(kResources + QLatin1Char('/') + relative, "XPM");
    if (image.isNull())
        qFatal("cannot load %s", qPrintable(relative));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Colours of the 18 x 18 image whose left edge is at column x0.
QSet<QRgb> coloursOf(const QImage& image, int x0)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x0 + kHalf; ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

QString names(const QSet<QRgb>& colours)
{
    QStringList list;
    for (QRgb c : colours)
        list << QString::number(c, 16);
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

class ResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void glyph_data();
    void glyph();
    void compiledIn_data();
    void compiledIn();
    void largerDrawings();
    void icons();
};

void ResourcesTest::glyph_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSet<QRgb>>("drawn"); // colours of the normal image besides olive
    QTest::addColumn<int>("half");         // the side of each image

    // At 100 %, and drawn for 125 and 150 %.
    for (const auto& [suffix, half] : {std::pair{"", kHalf}, {"-23", 23}, {"-27", 27}}) {
        QTest::addRow("check mark%s", suffix) << QStringLiteral("glyphs/check%1.xpm").arg(suffix)
                                              << QSet<QRgb>{kLime, kGreen, kNavy} << half;
        QTest::addRow("running figure%s", suffix) << QStringLiteral("glyphs/run%1.xpm").arg(suffix)
                                                  << QSet<QRgb>{kGreen, kTeal, kNavy} << half;
        QTest::addRow("red cross%s", suffix) << QStringLiteral("glyphs/cross%1.xpm").arg(suffix)
                                             << QSet<QRgb>{kRed, kMaroon, kGrey} << half;
    }
}

void ResourcesTest::glyph()
{
    QFETCH(QString, file);
    QFETCH(QSet<QRgb>, drawn);
    QFETCH(int, half);
    const QImage image = loadFile(file);

    QCOMPARE(image.size(), QSize(2 * half, half));
    // The button takes the bottom-left pixel as its transparent colour.
    QCOMPARE(image.pixel(0, half - 1), kOlive);

    const QSet<QRgb> left = coloursOf(image, 0);
    const QSet<QRgb> right = coloursOf(image, half);
    QVERIFY2((left | right).subtract(kStandard16).isEmpty(),
             qPrintable("outside the 16 colours: " + names((left | right).subtract(kStandard16))));
    QCOMPARE(names(QSet<QRgb>(left).subtract({kOlive})), names(drawn));
    QVERIFY2(QSet<QRgb>(right).subtract({kWhite, kGrey, kSilver, kOlive}).isEmpty(),
             qPrintable("disabled image has " + names(right)));

    // The disabled image outlines the same shape (a grey drop shadow is not
    // part of it): each of its grey pixels lies on the shape, each white one
    // on it or just below-right of it, and every edge pixel is grey there.
    const auto drawnAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= half || y >= half)
            return false;
        const QRgb c = image.pixel(x, y);
        return c != kOlive && c != kGrey;
    };
    for (int y = 0; y < half; ++y) {
        for (int x = 0; x < half; ++x) {
            const QRgb disabled = image.pixel(half + x, y);
            const QByteArray where = QByteArray::number(x) + "," + QByteArray::number(y);
            if (disabled == kGrey || disabled == kSilver)
                QVERIFY2(drawnAt(x, y), ("grey off the shape at " + where).constData());
            if (disabled == kWhite)
                QVERIFY2(drawnAt(x, y) || drawnAt(x - 1, y - 1), ("white off the shape at " + where).constData());
            const bool edge = drawnAt(x, y)
                && !(drawnAt(x - 1, y) && drawnAt(x + 1, y) && drawnAt(x, y - 1) && drawnAt(x, y + 1));
            if (edge)
                QVERIFY2(disabled == kGrey, ("edge not outlined at " + where).constData());
        }
    }
}

void ResourcesTest::compiledIn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("compiled"); // false: no such picture, a null pixmap
    for (const char* file : {"icons/padlock-transparent.xpm", "glyphs/check.xpm", "glyphs/run.xpm",
                             "glyphs/cross.xpm"})
        QTest::newRow(file) << QString::fromLatin1(file) << true;
    QTest::newRow("a name that is none of them") << QStringLiteral("glyphs/missing.xpm") << false;
}

// The program shows the compiled-in copies, found by the names the form
// description uses.
void ResourcesTest::compiledIn()
{
    QFETCH(QString, file);
    QFETCH(bool, compiled);
    const QPixmap picture = Picture(file.toStdString());
    QCOMPARE(!picture.isNull(), compiled);
    if (compiled)
        QCOMPARE(picture.toImage().convertToFormat(QImage::Format_ARGB32), loadFile(file));
}

// The glyphs drawn for larger scales, found by the 100 % picture.
void ResourcesTest::largerDrawings()
{
    for (const char* name : {"check", "run", "cross"}) {
        const std::vector<QPixmap> drawings = LargerDrawings(Picture(QStringLiteral("glyphs/%1.xpm").arg(name).toStdString()));
        QCOMPARE(drawings.size(), std::size_t{2});
        QCOMPARE(drawings[0].toImage().convertToFormat(QImage::Format_ARGB32),
                 loadFile(QStringLiteral("glyphs/%1-23.xpm").arg(name)));
        QCOMPARE(drawings[1].toImage().convertToFormat(QImage::Format_ARGB32),
                 loadFile(QStringLiteral("glyphs/%1-27.xpm").arg(name)));
    }
    QVERIFY(LargerDrawings(Picture("icons/padlock.xpm")).empty());
}

// The window icon is made from the application icon's drawing at load time.
void ResourcesTest::icons()
{
    const QImage window = Picture("icons/padlock.xpm").toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage application = loadFile(QStringLiteral("icons/padlock-transparent.xpm"));
    QCOMPARE(window.size(), QSize(32, 32));
    QCOMPARE(application.size(), QSize(32, 32));

    QCOMPARE(window.pixel(0, 0), kWhite);
    QCOMPARE(qAlpha(application.pixel(0, 0)), 0);

    // One drawing: where the application icon is see-through the window icon
    // is white, and elsewhere both agree.
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb w = window.pixel(x, y);
            const QRgb a = application.pixel(x, y);
            const QByteArray where = QByteArray::number(x) + "," + QByteArray::number(y);
            QVERIFY2(qAlpha(a) == 0 ? w == kWhite : a == w, ("icons differ at " + where).constData());
            colours.insert(w);
        }
    }
    // Olive body, dark red rim, black keyhole and shackle, on white.
    QCOMPARE(names(colours), names({kOlive, kMaroon, kBlack, kWhite}));
}

QTEST_MAIN(ResourcesTest)
#include "resources_test.moc"
