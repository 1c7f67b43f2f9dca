// The buttons' pictures at the screen's scale (QT_SCALE_FACTOR here, the
// system's DPI on Windows): each takes the share of its button that its
// 100 % drawing takes at 100 %, and shows only the drawings' own colours,
// so no smooth, blurring scale was used. TUVRA_EXPECTED_SCALE names the
// scale the run is for, so a screen left at 100 % fails instead of passing.

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>

#include <cmath>

#include "QtTestSupport.h"
#include "Unit1.h"

namespace {

// The bounding box of the pixels that pass a test.
template <class Test>
QRect Box(const QImage& image, const QRect& within, Test test)
{
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class WindowScaleTest : public QObject {
    Q_OBJECT

    qreal scale = 1;

private slots:
    void initTestCase()
    {
        bool given = false;
        const qreal expected = qEnvironmentVariable("TUVRA_EXPECTED_SCALE").toDouble(&given);
        QVERIFY2(given, "TUVRA_EXPECTED_SCALE names the scale of the run");
        Application->CreateForm(Form1);
        QVERIFY(ShowAndActivate(*Form1));
        scale = Form1->devicePixelRatioF();
        QCOMPARE(scale, expected);
        // No focus rectangle over the pictures.
        Form1->Edit1->setFocus(Qt::MouseFocusReason);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        for (const char* name : {"BitBtn3", "BitBtn2", "BitBtn1"}) {
            QTest::addRow("%s up", name) << name << true;
            QTest::addRow("%s disabled", name) << name << false;
        }
    }
    void pictures()
    {
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        auto* shown = Form1->findChild<TBitBtn*>(button);
        QVERIFY(shown != nullptr);
        shown->setEnabled(enabled);
        const QImage shot = shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The 100 % drawing: where it draws, and in which colours.
        const QImage designed = shown->CurrentImage().toImage().convertToFormat(QImage::Format_ARGB32);
        shown->setEnabled(true);
        QSet<QRgb> colours;
        const QRect drawn = Box(designed, designed.rect(), [&](QRgb pixel) {
            if (qAlpha(pixel) == 0)
                return false;
            colours.insert(pixel);
            return true;
        });
        QVERIFY(!drawn.isEmpty());

        // Inside the button's frames, three lines deep.
        const int line = std::max(1, static_cast<int>(std::floor(scale + 1e-6)));
        const QRect inside = QRect(0, 0, static_cast<int>(std::floor(shown->width() * scale + 1e-6)),
                                   static_cast<int>(std::floor(shown->height() * scale + 1e-6)))
                                 .adjusted(3 * line, 3 * line, -3 * line, -3 * line);
        const QRgb face = shown->palette().color(QPalette::Button).rgb();
        const QRect picture = Box(shot, inside, [&](QRgb pixel) { return pixel != face; });

        // Its share of the button: the drawn part at the scale, within a
        // pixel and a half (a drawing rounds to whole pixels).
        const QSizeF wanted = QSizeF(drawn.size()) * scale;
        QVERIFY2(std::abs(picture.width() - wanted.width()) <= 1.5 &&
                     std::abs(picture.height() - wanted.height()) <= 1.5,
                 qPrintable(QStringLiteral("%1 x %2 drawn, %3 x %4 wanted")
                                .arg(picture.width())
                                .arg(picture.height())
                                .arg(wanted.width())
                                .arg(wanted.height())));
        // Crisp: every pixel the face or a colour of the drawing.
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                QVERIFY2(pixel == face || colours.contains(pixel),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(pixel, 8, 16, QLatin1Char('0')).arg(x).arg(y)));
            }
    }
};

TUVRA_TEST_MAIN(WindowScaleTest)
#include "window_scale_test.moc"
