// The application object: the main form's creation and showing, the locale
// re-read, and the ways the loop ends. The session-end signals, the exit
// code and the window titles are tested on the program itself (Qt Test
// handles the signals in its processes).

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QTest>

#include <functional>

#include "QtTestSupport.h"
#include "TestForm.h"
#include "runtime/Locale.h"

using Action = std::function<void()>;
Q_DECLARE_METATYPE(Action)

class ApplicationTest : public QObject {
    Q_OBJECT

    TestForm* main = nullptr;

private slots:
    void initTestCase()
    {
        Application->CreateForm(main);
        QCOMPARE(Application->MainForm(), main);
    }

    void mainFormIsCreatedHidden()
    {
        QVERIFY(!main->isVisible());
        QVERIFY(main->testAttribute(Qt::WA_WState_Created));
        TestForm* second = nullptr;
        Application->CreateForm(second);
        QVERIFY(second != main);
        QCOMPARE(Application->MainForm(), main);
    }

    void aDeletedMainFormIsForgotten()
    {
        delete main;
        QCOMPARE(Application->MainForm(), nullptr);
        Application->CreateForm(main);
        QCOMPARE(Application->MainForm(), main);
    }

    // Controls built after the form's font see it as the application font;
    // every window made afterwards, the error box among them, has the
    // desktop's font again.
    void aFormIsBuiltInItsOwnFont()
    {
        struct FontedForm : TForm {
            FontedForm()
            {
                QFont designed = font();
                designed.setPointSize(designed.pointSize() + 3);
                designed.setItalic(!designed.italic());
                setFont(designed);
                defaultFontWhileBuilt = QFont();
            }
            QFont defaultFontWhileBuilt;
        };
        const QFont desktop = QApplication::font();
        FontedForm* form = nullptr;
        Application->CreateForm(form);
        QCOMPARE(form->defaultFontWhileBuilt, form->font());
        QVERIFY(form->font() != desktop);
        QCOMPARE(QApplication::font(), desktop);
        QCOMPARE(QWidget().font(), desktop);
        delete form;
    }

    void showCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("state");
        QTest::newRow("normal") << int(ShowCommand::Normal) << int(Qt::WindowNoState);
        QTest::newRow("maximised") << int(ShowCommand::Maximized) << int(Qt::WindowMaximized);
        QTest::newRow("minimised, not activated") << int(ShowCommand::MinimizedNoActivate)
                                                  << int(Qt::WindowMinimized);
    }
    void showCommand()
    {
        QFETCH(int, command);
        QFETCH(int, state);
        TestForm form;
        TApplication::ShowForm(form, ShowCommand(command));
        QVERIFY(form.isVisible());
        QCOMPARE(int(form.windowState()), state);
    }

    void localeChangeRereadsTheSeparator()
    {
        ReadLocaleSettings();
        const char fromTheLocale = DecimalSeparator();
        SetDecimalSeparator('#');
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(DecimalSeparator(), fromTheLocale);
    }

    void runEnds_data()
    {
        QTest::addColumn<Action>("end");
        QTest::newRow("main form closed") << Action([this] { main->close(); });
        QTest::newRow("terminated") << Action([] { Application->Terminate(); });
    }
    void runEnds()
    {
        QFETCH(Action, end);
        QVERIFY(RunLoop(end));
    }
};

TUVRA_TEST_MAIN(ApplicationTest)
#include "application_test.moc"
