// The controls' own behaviour: progress bar, status line, label, edit,
// radio buttons and the glyph button.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSizeGrip>
#include <QTest>

#include <memory>

#include "QtTestSupport.h"
#include "TestForm.h"

namespace {

// The glyph test treats olive as the see-through colour: where the picture is olive, the button's
// face must show.
const QColor olive(128, 128, 0);
const QColor red(255, 0, 0);
const QColor white(255, 255, 255);

// 36 x 18, two images on olive: a red 4 x 4 square at 7,7 in the first, a
// white one at the same place in the second.
QPixmap TwoImageGlyph()
{
    QImage image(36, 18, QImage::Format_RGB32);
    image.fill(olive);
    QPainter painter(&image);
    painter.fillRect(7, 7, 4, 4, red);
    // The second image starts at x = 18, so its square covers 25 to 28 of the whole picture.
    painter.fillRect(18 + 7, 7, 4, 4, white);
    return QPixmap::fromImage(image);
}

// Counts the paint events that reach the widget while change runs. Nothing here turns the event
// loop, so a paint merely queued by update() is not counted; an immediate repaint is.
int Paints(QWidget* widget, const std::function<void()>& change)
{
    PaintRecorder<int> paints(widget, [] { return 0; });
    change();
    return static_cast<int>(paints.values.size());
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestForm> form;

private slots:
    void init()
    {
        form = std::make_unique<TestForm>();
        QVERIFY(ShowAndActivate(*form));
    }
    void cleanup() { form.reset(); }

    void progressPosition_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("paints");
        QTest::newRow("below the range") << -5 << 50 << 0 << 1;
        QTest::newRow("the low end") << 0 << 50 << 0 << 1;
        QTest::newRow("inside") << 55 << 50 << 55 << 1;
        QTest::newRow("the high end") << 100 << 50 << 100 << 1;
        QTest::newRow("above the range") << 110 << 50 << 100 << 1;
        // 110 is held at 100, the position it already has, so nothing is drawn.
        QTest::newRow("above the range, held at the end already") << 110 << 100 << 100 << 0;
        QTest::newRow("unchanged") << 50 << 50 << 50 << 0;
    }
    void progressPosition()
    {
        QFETCH(int, set);
        QFETCH(int, from);
        QFETCH(int, held);
        QFETCH(int, paints);
        // The starting position is set outside Paints, so its own drawing is not counted.
        form->Progress->SetPosition(from);
        // A change is drawn before SetPosition returns, with no event processing.
        QCOMPARE(Paints(form->Progress, [&] { form->Progress->SetPosition(set); }), paints);
        QCOMPARE(form->Progress->Position(), held);
    }

    void statusText()
    {
        QCOMPARE(Paints(form->Status, [&] { form->Status->SetText(QStringLiteral("Первый")); }), 1);
        QCOMPARE(Paints(form->Status, [&] { form->Status->SetText(QStringLiteral("Второй")); }), 1);
        QCOMPARE(form->Status->Text(), QStringLiteral("Второй"));
    }

    void statusFollowsTheBottomEdge()
    {
        form->resize(300, 200);
        // The height stays 19, so the top moves to 200 - 19 = 181 while the width follows the
        // form's.
        QCOMPARE(form->Status->geometry(), QRect(0, 200 - 19, 300, 19));
        const QSizeGrip* grip = form->Status->findChild<QSizeGrip*>();
        QVERIFY(grip != nullptr);
        // QRect's right() is the last column inside the rectangle: with a width of 300 the grip
        // ends at 299.
        QCOMPARE(grip->geometry().right(), form->Status->width() - 1);
    }

    void labelSizesItself_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty is as wide as a space") << QString();
        QTest::newRow("short") << QStringLiteral("Gb");
        QTest::newRow("long") << QStringLiteral("Необходимое место");
    }
    void labelSizesItself()
    {
        QFETCH(QString, caption);
        // The 3 x 13 size is one that SetCaption must replace, while the corner at 96, 32 must
        // stay.
        form->Label->setGeometry(96, 32, 3, 13);
        form->Label->SetCaption(caption);
        // Measured in the label's own font, so the expected size holds whatever font the machine
        // has.
        const QFontMetrics metrics(form->Label->font());
        const QString measured = caption.isEmpty() ? QStringLiteral(" ") : caption;
        QCOMPARE(form->Label->geometry(), QRect(96, 32, metrics.horizontalAdvance(measured), metrics.height()));
    }

    void editSelectsAllFromTheKeyboard_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("selected");
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("arrow keys") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << false;
        QTest::newRow("window activated again") << int(Qt::ActiveWindowFocusReason) << false;
    }
    void editSelectsAllFromTheKeyboard()
    {
        QFETCH(int, reason);
        QFETCH(bool, selected);
        form->Edit->setText(QStringLiteral("12,5"));
        // The focus must be elsewhere first, because setFocus on a widget that already has it
        // sends no focus event.
        form->Release->setFocus(Qt::MouseFocusReason);
        form->Edit->deselect();
        form->Edit->setFocus(Qt::FocusReason(reason));
        // Checked first, or the rows that expect no selection could pass without the edit ever
        // getting the focus.
        QCOMPARE(QApplication::focusWidget(), form->Edit);
        QCOMPARE(form->Edit->selectedText(), selected ? QStringLiteral("12,5") : QString());
    }

    void radioButtons()
    {
        // In the radio button's own coordinates: near its left edge and halfway down its height of
        // 17.
        const QPoint indicator(6, 8);
        QTest::mouseClick(form->RadioB, Qt::LeftButton, Qt::NoModifier, indicator);
        QTest::mouseClick(form->RadioB, Qt::LeftButton, Qt::NoModifier, indicator);
        QCOMPARE(form->clicks, QStringList{"RadioB"});
        QTest::mouseClick(form->RadioC, Qt::LeftButton, Qt::NoModifier, indicator);
        // The unchecked one ran no handler.
        QCOMPARE(form->clicks, QStringList({"RadioB", "RadioC"}));
        QVERIFY(form->RadioC->isChecked());
        QVERIFY(!form->RadioB->isChecked());
        QVERIFY(!form->RadioA->isChecked());
    }

    void glyph_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("shows");
        // The glyph's top-left corner is at 8, 4 on a 33 x 25 button.
        QTest::newRow("up: a transparent pixel shows the face") << "up" << QPoint(8, 4) << "face";
        QTest::newRow("up: the image") << "up" << QPoint(8 + 7, 4 + 7) << "red";
        // The square covers 7 to 10 of the image, so 11 is the first pixel past its corner.
        QTest::newRow("up: next to the image") << "up" << QPoint(8 + 11, 4 + 11) << "face";
        // Pressed, the glyph starts at 9, 5, so its square begins at 16, 12 instead of 15, 11. The
        // next row looks at 15, 11, which must then show the face.
        QTest::newRow("pressed: moved right and down") << "pressed" << QPoint(8 + 8, 4 + 8) << "red";
        QTest::newRow("pressed: where it was up") << "pressed" << QPoint(8 + 7, 4 + 7) << "face";
        QTest::newRow("disabled: the second image") << "disabled" << QPoint(8 + 7, 4 + 7) << "white";
    }
    void glyph()
    {
        QFETCH(QString, state);
        QFETCH(QPoint, at);
        QFETCH(QString, shows);
        TBitBtn* button = form->Release;
        button->SetGlyph(TwoImageGlyph());
        // The 36-pixel picture is read as two images of 18 side by side, the first for up and
        // pressed, the second for disabled.
        button->SetNumGlyphs(2);
        button->setDown(state == "pressed");
        button->setEnabled(state != "disabled");
        const QImage face = button->grab().toImage();
        const QColor expected = shows == "face" ? button->palette().color(QPalette::Button)
                                : shows == "red" ? red
                                                 : white;
        QCOMPARE(face.pixelColor(at), expected);
    }

    // The extra frame marks the active button and the focused one, the dotted
    // rectangle the focused one only.
    void buttonFace_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<bool>("dotted");
        QTest::newRow("the default button, the edit focused") << "Edit" << "Create" << true << false;
        QTest::newRow("another button, the edit focused") << "Edit" << "Release" << false << false;
        QTest::newRow("the focused button") << "Release" << "Release" << true << true;
        // Create has the frame as default button only while no other button is focused, so Release
        // takes it away here.
        QTest::newRow("the default button, another one focused") << "Release" << "Create" << false << false;
    }
    void buttonFace()
    {
        QFETCH(QString, focus);
        QFETCH(QString, button);
        QFETCH(bool, framed);
        QFETCH(bool, dotted);
        form->findChild<QWidget*>(focus)->setFocus(Qt::MouseFocusReason);
        auto* face = form->findChild<TBitBtn*>(button);
        const QImage image = face->grab().toImage();
        const QColor text = face->palette().color(QPalette::WindowText);
        // Halfway down the left edge, and along the top of the rectangle 4 pixels in.
        QCOMPARE(image.pixelColor(0, image.height() / 2) == text, framed);
        // The line is dotted, so a single pixel could fall in a gap; one text-coloured pixel from
        // x = 4 to 28 of the 33 is enough.
        bool dots = false;
        for (int x = 4; x < image.width() - 4; ++x)
            dots = dots || image.pixelColor(x, 4) == text;
        QCOMPARE(dots, dotted);
    }

    void doubleClickIsTwoClicks()
    {
        // Create is a direct child of the form, so its geometry is in window coordinates: 33 x 25
        // at 0, 56 gives the centre 16, 68.
        const QPoint centre = form->Create->geometry().center();
        // Sent to the window, not the button, so Qt itself finds the button under the point and
        // delivers the second press as a double click.
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(form->clicks, QStringList({"Create", "Create"}));
    }
};

TUVRA_TEST_MAIN(ControlsTest)
#include "controls_test.moc"
