// The main window's own pictures and colours on a light and a dark face: the
// glyphs and the maker's label as designed on the light one, legible on the
// dark one; and the default button's frame complete at a scale of 1.5.

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>

#include "DarkPalette.h"
#include "QtTestSupport.h"
#include "Unit1.h"
#include "framework/Contrast.h"

namespace {

// The glyph's first image with its transparent colour (the bottom-left
// pixel's) cleared, as the button shows it on a light face.
QImage DesignedImage(const TBitBtn* button)
{
    QImage whole = button->Glyph().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = whole.pixel(0, whole.height() - 1);
    QImage first = whole.copy(0, 0, whole.width() / button->NumGlyphs(), whole.height());
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (first.pixel(x, y) == transparent)
                first.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    return first;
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

    void faces_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void faces()
    {
        QFETCH(bool, dark);
        const QPalette light = Form1->palette();
        if (dark)
            Form1->setPalette(DarkPalette());
        for (TBitBtn* button : {Form1->BitBtn3, Form1->BitBtn2, Form1->BitBtn1}) {
            const QImage designed = DesignedImage(button);
            const QImage shown = button->CurrentImage().toImage().convertToFormat(QImage::Format_ARGB32);
            const QColor face = button->palette().color(QPalette::Button);
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    QCOMPARE(qAlpha(shown.pixel(x, y)), qAlpha(designed.pixel(x, y)));
                    if (!Opaque(shown, x, y))
                        continue;
                    const bool edge = !Opaque(shown, x - 1, y) || !Opaque(shown, x + 1, y) ||
                                      !Opaque(shown, x, y - 1) || !Opaque(shown, x, y + 1);
                    if (dark && edge)
                        QVERIFY2(ContrastRatio(shown.pixelColor(x, y), face) >= 3.0,
                                 qPrintable(QStringLiteral("%1 at %2,%3").arg(button->objectName()).arg(x).arg(y)));
                    else
                        QCOMPARE(shown.pixel(x, y), designed.pixel(x, y));
                }
            }
        }
        const QColor maker = Form1->Label4->palette().color(QPalette::WindowText);
        if (dark)
            QVERIFY(ContrastRatio(maker, Form1->palette().color(QPalette::Window)) >= 4.5);
        else
            QCOMPARE(maker.rgb(), qRgb(0, 0, 255));
        Form1->setPalette(light);
    }

    void defaultFrameAtOneAndAHalf()
    {
        TBitBtn* button = Form1->BitBtn3;
        Form1->Edit1->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->Active());
        const qreal scale = 1.5;
        QImage image(static_cast<int>(std::ceil(button->width() * scale)),
                     static_cast<int>(std::ceil(button->height() * scale)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        button->render(&image);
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
