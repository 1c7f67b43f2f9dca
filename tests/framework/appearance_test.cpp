// How the controls look: complete frames and crisp glyphs at fractional scale
// factors, the focus shown on the controls the arrow keys reach, and the
// designed colours kept legible on a dark face.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

#include "DarkPalette.h"
#include "QtTestSupport.h"
#include "TestForm.h"
#include "framework/Contrast.h"

namespace {

const QColor olive(128, 128, 0);
const QColor red(255, 0, 0);
const QColor navy(0, 0, 128);
const QColor green(0, 128, 0);
const QColor blue(0, 0, 255);

// 18 x 18 on olive: a red 4 x 4 square at 7,7.
QPixmap SquareGlyph()
{
    QImage image(18, 18, QImage::Format_RGB32);
    image.fill(olive);
    QPainter(&image).fillRect(7, 7, 4, 4, red);
    return QPixmap::fromImage(image);
}

// 27 x 27 on olive, the square drawn for 150 %: 6 x 6 at 11,11.
QPixmap LargerSquareGlyph()
{
    QImage image(27, 27, QImage::Format_RGB32);
    image.fill(olive);
    QPainter(&image).fillRect(11, 11, 6, 6, red);
    return QPixmap::fromImage(image);
}

// 18 x 18 on olive: a green 4 x 4 square at 7,7 in a navy ring one pixel
// wide, like the check mark's dark lower edges.
QPixmap RingGlyph()
{
    QImage image(18, 18, QImage::Format_RGB32);
    image.fill(olive);
    QPainter painter(&image);
    painter.fillRect(6, 6, 6, 6, navy);
    painter.fillRect(7, 7, 4, 4, green);
    return QPixmap::fromImage(image);
}

// The bounding box of the pixels of a colour, and how many there are.
QRect Bounds(const QImage& image, const QColor& colour, int* count)
{
    QRect box;
    *count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour.rgb()) {
                box |= QRect(x, y, 1, 1);
                ++*count;
            }
        }
    }
    return box;
}

} // namespace

class AppearanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestForm> form;

private slots:
    void init()
    {
        form = std::make_unique<TestForm>();
        QVERIFY(ShowAndActivate(*form));
    }
    void cleanup() { form.reset(); }

    void scales_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("glyphScale");
        // The glyph grows by whole pixels, as far as it fits inside the frames.
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("1.25") << 1.25 << 1;
        QTest::newRow("1.5") << 1.5 << 1;
        QTest::newRow("1.75") << 1.75 << 2;
        QTest::newRow("2") << 2.0 << 2;
    }
    void scales()
    {
        QFETCH(qreal, scale);
        QFETCH(int, glyphScale);
        TBitBtn* button = form->Create; // the default button: the extra frame
        button->SetGlyph(SquareGlyph());
        form->Edit->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->Active());
        const QImage image = Render(button, scale);
        const QRgb frame = button->palette().color(QPalette::WindowText).rgb();
        const int width = static_cast<int>(std::floor(button->width() * scale + 1e-6));
        const int height = static_cast<int>(std::floor(button->height() * scale + 1e-6));
        // The whole outline, right and bottom edges included.
        for (int x = 0; x < width; ++x) {
            QCOMPARE(image.pixel(x, 0), frame);
            QCOMPARE(image.pixel(x, height - 1), frame);
        }
        for (int y = 0; y < height; ++y) {
            QCOMPARE(image.pixel(0, y), frame);
            QCOMPARE(image.pixel(width - 1, y), frame);
        }
        // Inside it the button's own frame, shadow at the bottom and right.
        const int line = std::max(1, static_cast<int>(std::floor(scale + 1e-6)));
        const QRgb shadow = button->palette().color(QPalette::Shadow).rgb();
        QCOMPARE(image.pixel(width - 1 - line, height / 2), shadow);
        QCOMPARE(image.pixel(width / 2, height - 1 - line), shadow);
        // The square is a whole-pixel enlargement: a full block, no blended pixels.
        int count = 0;
        const QRect square = Bounds(image, red, &count);
        QCOMPARE(square.size(), QSize(4, 4) * glyphScale);
        QCOMPARE(count, 16 * glyphScale * glyphScale);
    }

    void drawingsForScales_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("side");
        // The drawing and whole factor nearest the glyph's size at the scale,
        // of those that fit inside the frames (at 1.25 the 27 does not).
        QTest::newRow("1") << 1.0 << 4;
        QTest::newRow("1.25") << 1.25 << 4;
        QTest::newRow("1.5") << 1.5 << 6;
        QTest::newRow("1.75") << 1.75 << 6;
        QTest::newRow("2") << 2.0 << 8;
        QTest::newRow("3") << 3.0 << 12;
    }
    void drawingsForScales()
    {
        QFETCH(qreal, scale);
        QFETCH(int, side);
        TBitBtn* button = form->Create;
        button->SetGlyph(SquareGlyph());
        button->SetGlyphSizes({LargerSquareGlyph()});
        int count = 0;
        const QRect square = Bounds(Render(button, scale), red, &count);
        QCOMPARE(square.size(), QSize(side, side));
        QCOMPARE(count, side * side);
    }

    void groupBoxFrame_data() { scales_data(); }
    void groupBoxFrame()
    {
        QFETCH(qreal, scale);
        TGroupBox* group = form->Group;
        const QImage image = Render(group, scale);
        const int width = static_cast<int>(std::floor(group->width() * scale + 1e-6));
        const int height = static_cast<int>(std::floor(group->height() * scale + 1e-6));
        const int line = std::max(1, static_cast<int>(std::floor(scale + 1e-6)));
        const QRgb light = group->palette().color(QPalette::Light).rgb();
        const QRgb dark = group->palette().color(QPalette::Dark).rgb();
        // The etched line on every side: dark outside on the left and top,
        // light outside on the right and bottom, each a whole line wide.
        for (int i = 0; i < line; ++i) {
            QCOMPARE(image.pixel(i, height / 2), dark);
            QCOMPARE(image.pixel(line + i, height / 2), light);
            QCOMPARE(image.pixel(width - 1 - i, height / 2), light);
            QCOMPARE(image.pixel(width - 1 - line - i, height / 2), dark);
            QCOMPARE(image.pixel(width / 2, height - 1 - i), light);
            QCOMPARE(image.pixel(width / 2, height - 1 - line - i), dark);
        }
    }

    void focusIsShown_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("group box") << "Group";
        QTest::newRow("status line") << "Status";
        QTest::newRow("progress bar") << "Progress";
    }
    void focusIsShown()
    {
        QFETCH(QString, control);
        QWidget* widget = form->findChild<QWidget*>(control);
        form->Edit->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = widget->grab().toImage();
        widget->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), widget);
        const QImage focused = widget->grab().toImage();
        QVERIFY(focused != unfocused);
        // In the text colour, which stands out on any face.
        int count = 0;
        Bounds(focused, widget->palette().color(QPalette::WindowText), &count);
        int before = 0;
        Bounds(unfocused, widget->palette().color(QPalette::WindowText), &before);
        QVERIFY(count > before);
    }

    void glyphEdges_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light face: as drawn") << false;
        QTest::newRow("dark face: the edges stand out") << true;
    }
    void glyphEdges()
    {
        QFETCH(bool, dark);
        if (dark)
            form->setPalette(DarkPalette());
        TBitBtn* button = form->Release;
        button->SetGlyph(RingGlyph());
        const QColor face = button->palette().color(QPalette::Button);
        QCOMPARE(IsDarkPalette(button->palette()), dark);
        const QImage image = button->CurrentImage().toImage();
        for (int y = 6; y < 12; ++y) {
            for (int x = 6; x < 12; ++x) {
                const QColor shown = image.pixelColor(x, y);
                const bool edge = x == 6 || x == 11 || y == 6 || y == 11;
                if (!dark || !edge) {
                    QCOMPARE(shown.rgb(), (edge ? navy : green).rgb());
                } else {
                    QVERIFY2(ContrastRatio(shown, face) >= 3.0, qPrintable(shown.name()));
                    QVERIFY(shown.blue() > shown.red() && shown.blue() > shown.green()); // still blue
                }
            }
        }
        QCOMPARE(qAlpha(image.pixel(0, 17)), 0); // the background stays transparent
    }

    void labelColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light face: the designed blue") << false;
        QTest::newRow("dark face: a lighter blue") << true;
    }
    void labelColour()
    {
        QFETCH(bool, dark);
        QPalette designed = form->Label->palette();
        designed.setColor(QPalette::WindowText, blue);
        form->Label->setPalette(designed);
        if (dark)
            form->setPalette(DarkPalette());
        const QColor shown = form->Label->palette().color(QPalette::WindowText);
        const QColor face = form->Label->palette().color(QPalette::Window);
        if (!dark) {
            QCOMPARE(shown.rgb(), blue.rgb());
        } else {
            QVERIFY2(ContrastRatio(shown, face) >= 4.5, qPrintable(shown.name()));
            QVERIFY(shown.blue() > shown.red() && shown.blue() > shown.green());
        }
        // Back on the light face, the designed colour returns.
        form->setPalette(QPalette());
        form->Label->setPalette(designed);
        QCOMPARE(form->Label->palette().color(QPalette::WindowText).rgb(), blue.rgb());
    }

    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("equal colours") << olive << olive << 1.0;
        QTest::newRow("blue on a dark face") << blue << QColor(0x35, 0x35, 0x35) << 1.427;
        QTest::newRow("navy on a light face") << navy << QColor(0xef, 0xef, 0xef) << 13.92;
    }
    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(ContrastRatio(a, b))));
        QVERIFY(std::abs(ContrastRatio(b, a) - ratio) < 0.01);
    }
};

TUVRA_TEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
