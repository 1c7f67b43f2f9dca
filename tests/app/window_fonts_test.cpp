// The window and the error box on the real windows platform, with the fonts
// Windows (under Wine: fonts-wine) gives: each text fits the place the form
// description gives it, and the box's font is a sans face with Cyrillic
// letters, as on Windows.

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <array>

#include "QtTestSupport.h"
#include "Unit1.h"
#include "EngineState.h"

class WindowFontsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ResetEngineState();
        Application->CreateForm(Form1);
        QVERIFY(ShowAndActivate(*Form1));
    }
    void cleanup()
    {
        delete Form1;
        Form1 = nullptr;
        ResetEngineState();
    }

    void onTheWindowsPlatform() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows")); }

    // The label over the size field ends before the units' frame begins.
    void labelEndsBeforeTheFrame()
    {
        const QFontMetrics metrics(Form1->Label1->font());
        const int right = Form1->Label1->x() + metrics.horizontalAdvance(Form1->Label1->text());
        QVERIFY2(right <= Form1->GroupBox1->x(),
                 qPrintable(QStringLiteral("\"%1\" in %2 ends at %3, the frame begins at %4")
                                .arg(Form1->Label1->text(), QFontInfo(Form1->Label1->font()).family())
                                .arg(right)
                                .arg(Form1->GroupBox1->x())));
    }

    // Each unit's text, after its round mark, within the radio button.
    void radioTextsFit_data()
    {
        QTest::addColumn<int>("index");
        for (int index = 0; index < 4; ++index)
            QTest::newRow(qPrintable(QStringLiteral("RadioButton%1").arg(index + 1))) << index;
    }
    void radioTextsFit()
    {
        QFETCH(int, index);
        TRadioButton* radio =
            std::array{Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4}[index];
        QStyleOptionButton option;
        option.initFrom(radio);
        const int mark = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                         radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
        const int needed = mark + QFontMetrics(radio->font()).horizontalAdvance(radio->text());
        QVERIFY2(needed <= radio->width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 pixels of %3").arg(radio->text()).arg(needed).arg(radio->width())));
    }

    // Windows names the box's font "MS Shell Dlg"; found or substituted, it
    // must be a sans face that has the Russian letters.
    void errorBoxFontIsASansWithCyrillic()
    {
        const QFont font = QApplication::font("QMessageBoxLabel");
        const QString family = QFontInfo(font).family();
        QVERIFY2(QStringList({"Tahoma", "Microsoft Sans Serif", "Segoe UI", "DejaVu Sans"}).contains(family),
                 qPrintable(QStringLiteral("the box's font %1 resolves to %2").arg(font.family(), family)));
        QVERIFY(QFontMetrics(font).inFont(QChar(u'Н')));
    }
};

TUVRA_TEST_MAIN(WindowFontsTest)
#include "window_fonts_test.moc"
