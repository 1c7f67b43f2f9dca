// The main window's own pictures and colours on a light and a dark face: the
// glyphs and the maker's label as designed on the light one, legible on the
// dark one; and the default button's frame complete at a scale of 1.5.

#include <QApplication>
#include <QImage>
#include <QTest>

#include <iterator>
#include <vector>

#include "DarkPalette.h"
#include "QtTestSupport.h"
#include "Unit1.h"
#include "framework/Contrast.h"

namespace {

constexpr QRgb kSeeThrough = 0; // the face shows through
constexpr QRgb kLime = 0xFF00FF00, kGreen = 0xFF008000, kNavy = 0xFF000080, kTeal = 0xFF008080,
               kRed = 0xFFFF0000, kMaroon = 0xFF800000, kGrey = 0xFF808080, kWhite = 0xFFFFFFFF;

struct KnownPixel {
    int x, y;
    QRgb colour;
};

// What resources/glyphs draws in each button's two 18 x 18 images, up and
// disabled: how many pixels are drawn (not olive, the see-through colour)
// and a few of them.
struct KnownGlyph {
    TBitBtn* TForm1::*button;
    int drawn[2];
    std::vector<KnownPixel> pixels[2];
};

const KnownGlyph kGlyphs[] = {
    {&TForm1::BitBtn3, // the check mark
     {57, 43},
     {{{14, 3, kLime}, {16, 4, kNavy}, {13, 5, kGreen}, {1, 9, kLime}, {5, 14, kNavy}, {17, 3, kSeeThrough},
       {0, 17, kSeeThrough}},
      {{14, 3, kGrey}, {17, 5, kWhite}, {7, 15, kWhite}, {0, 0, kSeeThrough}}}},
    {&TForm1::BitBtn2, // the running figure
     {98, 94},
     {{{6, 1, kGreen}, {10, 5, kTeal}, {3, 8, kNavy}, {15, 16, kNavy}, {0, 0, kSeeThrough}, {17, 17, kSeeThrough}},
      {{6, 1, kGrey}, {9, 3, kWhite}, {16, 17, kWhite}, {0, 0, kSeeThrough}}}},
    {&TForm1::BitBtn1, // the red cross
     {114, 68},
     {{{1, 3, kRed}, {2, 4, kMaroon}, {15, 4, kGrey}, {8, 11, kGrey}, {0, 3, kSeeThrough}, {17, 15, kSeeThrough}},
      {{1, 3, kGrey}, {15, 4, kWhite}, {2, 15, kWhite}, {17, 4, kSeeThrough}}}},
};

QImage Argb(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

bool Opaque(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) != 0;
}

} // namespace

class WindowAppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Application->CreateForm(Form1);
        QVERIFY(ShowAndActivate(*Form1));
    }

    // On the light face each image is shown as drawn.
    void glyphsAsDrawn()
    {
        for (const KnownGlyph& glyph : kGlyphs) {
            TBitBtn* button = Form1->*glyph.button;
            for (int image = 0; image < 2; ++image) {
                button->setEnabled(image == 0);
                const QImage shown = Argb(button->CurrentImage());
                button->setEnabled(true);
                QCOMPARE(shown.size(), QSize(18, 18));
                int drawn = 0;
                for (int y = 0; y < shown.height(); ++y) {
                    for (int x = 0; x < shown.width(); ++x) {
                        const int alpha = qAlpha(shown.pixel(x, y));
                        QVERIFY2(alpha == 0 || alpha == 255, qPrintable(button->objectName()));
                        drawn += alpha == 255;
                    }
                }
                QCOMPARE(drawn, glyph.drawn[image]);
                for (const KnownPixel& pixel : glyph.pixels[image]) {
                    const QRgb colour = shown.pixel(pixel.x, pixel.y);
                    QCOMPARE(qAlpha(colour) == 0 ? kSeeThrough : colour, pixel.colour);
                }
            }
        }
        QCOMPARE(Form1->Label4->palette().color(QPalette::WindowText).rgb(), qRgb(0, 0, 255));
    }

    // On a dark face the same pixels are drawn; the outlines are lightened
    // until they stand out, and the inside stays as drawn.
    void glyphsOnADarkFace()
    {
        const QPalette light = Form1->palette();
        std::vector<QImage> onLight;
        for (const KnownGlyph& glyph : kGlyphs)
            onLight.push_back(Argb((Form1->*glyph.button)->CurrentImage()));
        Form1->setPalette(DarkPalette());
        for (std::size_t i = 0; i < std::size(kGlyphs); ++i) {
            TBitBtn* button = Form1->*kGlyphs[i].button;
            const QImage& designed = onLight[i];
            const QImage shown = Argb(button->CurrentImage());
            const QColor face = button->palette().color(QPalette::Button);
            QCOMPARE(shown.size(), designed.size());
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    QCOMPARE(qAlpha(shown.pixel(x, y)), qAlpha(designed.pixel(x, y)));
                    if (!Opaque(shown, x, y))
                        continue;
                    const bool edge = !Opaque(shown, x - 1, y) || !Opaque(shown, x + 1, y) ||
                                      !Opaque(shown, x, y - 1) || !Opaque(shown, x, y + 1);
                    if (edge)
                        QVERIFY2(ContrastRatio(shown.pixelColor(x, y), face) >= 3.0,
                                 qPrintable(QStringLiteral("%1 at %2,%3").arg(button->objectName()).arg(x).arg(y)));
                    else
                        QCOMPARE(shown.pixel(x, y), designed.pixel(x, y));
                }
            }
        }
        const QColor maker = Form1->Label4->palette().color(QPalette::WindowText);
        QVERIFY(ContrastRatio(maker, Form1->palette().color(QPalette::Window)) >= 4.5);
        Form1->setPalette(light);
    }

    void defaultFrameAtOneAndAHalf()
    {
        TBitBtn* button = Form1->BitBtn3;
        Form1->Edit1->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->Active());
        const QImage image = Render(button, 1.5);
        const QRgb frame = button->palette().color(QPalette::WindowText).rgb();
        // 33 x 25 at 1.5: 49 x 37 whole device pixels; the last column and row
        // are the frame's right and bottom edges.
        for (int y = 0; y < 37; ++y)
            QCOMPARE(image.pixel(48, y), frame);
        for (int x = 0; x < 49; ++x)
            QCOMPARE(image.pixel(x, 36), frame);
    }
};

TUVRA_TEST_MAIN(WindowAppearanceTest)
#include "window_appearance_test.moc"
