// The main window: its state and layout at start, the tab order, the unit
// handlers, create and release from the keyboard and the mouse with the
// progress bar and status line following the work, errors, resizing and
// the ways the program ends.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>

#ifndef _WIN32
#include <signal.h>
#endif

#include "QtTestSupport.h"
#include "SignalSupport.h"
#include "Unit1.h"
#include "EngineState.h"
#include "engine/Reservation.h"

using Action = std::function<void()>;
// Lets closingEndsTheLoop keep a std::function in a column of its test data.
Q_DECLARE_METATYPE(Action)

namespace {

// Builds a new QFileInfo on each call, so no size cached before a create or release is returned. A
// missing file also gives 0, so a test that expects an empty file has to check separately that it
// exists. The relative name resolves in the directory that init() entered.
qint64 ReserveFileSize()
{
    return QFileInfo(QStringLiteral("Rez.rez")).size();
}

// QTest would click the centre of the widget by default. This point is 6 pixels in and about
// halfway down the 17 pixel height, so it meets the round mark however wide the button or its text
// is.
void ClickRadio(QWidget* radio)
{
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
}

} // namespace

// Each test starts as the program does: a fresh main window, the engine's
// state reset, and an empty working directory of its own (ctest also runs
// the test programs side by side).
class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> directory;
    // Recorded once, before the first init() changes the directory; cleanup() returns here after
    // each test.
    QString startDirectory;

    // Searches all levels, so the radio buttons inside the group box are found as well. An unknown
    // name gives null, which most callers use without a check, so the names in the data rows must
    // match the object names exactly.
    QWidget* Named(const QString& name) const { return Form1->findChild<QWidget*>(name); }

private slots:
    void initTestCase() { startDirectory = QDir::currentPath(); }
    // Runs before each test and, in data-driven tests, before each row, so no row sees a unit,
    // text or file left by another. The directory is entered first, so that whatever the form and
    // the engine write lands in it.
    void init()
    {
        directory = std::make_unique<QTemporaryDir>();
        QVERIFY(directory->isValid());
        QVERIFY(QDir::setCurrent(directory->path()));
        ResetEngineState();
        Application->CreateForm(Form1);
        // Each test makes a new form after the last one was deleted, and the new one has to become
        // the main form every time.
        QCOMPARE(Application->MainForm(), Form1);
    }
    void cleanup()
    {
        delete Form1;
        // Form1 is a global that the tests and their lambdas read directly; null keeps it from
        // pointing at the deleted form until the next init().
        Form1 = nullptr;
        ResetEngineState();
        // Has to come before directory.reset(), which deletes the directory: Windows refuses to
        // remove one that is still current.
        QDir::setCurrent(startDirectory);
        directory.reset();
    }

    void createdHiddenAtItsDesignedPlace()
    {
        QVERIFY(!Form1->isVisible());
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Тувра v1.0."));
        // Compared before the form is ever shown, because a window manager may place a visible
        // window elsewhere.
        QCOMPARE(Form1->pos(), QPoint(190, 117));
        QCOMPARE(Form1->size(), QSize(203, 144));
        QCOMPARE(Form1->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
        // Before any control has the focus the default button is the active one.
        QVERIFY(Form1->BitBtn3->Active());
        QVERIFY(!Form1->BitBtn2->Active());
    }

    void stateAtStart()
    {
        QVERIFY(ShowAndActivate(*Form1));
        // Activation and focus arrive as events, so the test waits for them instead of comparing
        // at once.
        QTRY_COMPARE(QApplication::focusWidget(), Form1->Edit1);
        QCOMPARE(Form1->Edit1->text(), QString());
        for (TRadioButton* radio : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4})
            QVERIFY(!radio->isChecked());
        QCOMPARE(Form1->Label3->Caption(), QString());
        // An empty caption still leaves the label one space wide, not zero.
        QCOMPARE(Form1->Label3->width(), QFontMetrics(Form1->Label3->font()).horizontalAdvance(' '));
        QCOMPARE(Form1->ProgressBar1->Position(), 0);
        QCOMPARE(Form1->StatusBar1->Text(), QString());
        // 0 stands for no unit chosen; the four handlers set 1 to 4.
        QCOMPARE(SizeUnit, 0);
        QVERIFY(Form1->BitBtn3->Active());
        QVERIFY(!Form1->BitBtn2->Active());
        QVERIFY(!Form1->BitBtn1->Active());
        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(Form1->CancelButton(), static_cast<TButtonControl*>(Form1->BitBtn1));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << "Label1" << "Необходимое место";
        QTest::newRow("Label2") << "Label2" << "Готово:";
        QTest::newRow("Label4") << "Label4" << "Quibrel_lab";
        QTest::newRow("GroupBox1") << "GroupBox1" << "Единицы:";
        QTest::newRow("RadioButton1") << "RadioButton1" << "Gb";
        QTest::newRow("RadioButton2") << "RadioButton2" << "Mb";
        QTest::newRow("RadioButton3") << "RadioButton3" << "Kb";
        QTest::newRow("RadioButton4") << "RadioButton4" << "Byte";
    }
    void texts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QWidget* control = Named(name);
        // Each class keeps its text under a different accessor. A missing control, or one of
        // another class, leaves this empty and fails the comparison, as no row expects an empty
        // text.
        QString shown;
        if (auto* label = qobject_cast<TLabel*>(control))
            shown = label->Caption();
        else if (auto* group = qobject_cast<TGroupBox*>(control))
            shown = group->title();
        else if (auto* radio = qobject_cast<TRadioButton*>(control))
            shown = radio->text();
        QCOMPARE(shown, text);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        // Labels size themselves: only their left and top are designed.
        QTest::newRow("Label1") << "Label1" << QRect(0, 8, 0, 0);
        QTest::newRow("Label2") << "Label2" << QRect(0, 88, 0, 0);
        QTest::newRow("Label3") << "Label3" << QRect(96, 32, 0, 0);
        QTest::newRow("Label4") << "Label4" << QRect(48, 88, 0, 0);
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(120, 8, 81, 89);
        // Geometry is relative to the parent, so the radio buttons' places are counted from the
        // group box's corner and not from the form's.
        QTest::newRow("RadioButton2") << "RadioButton2" << QRect(8, 32, 49, 17);
        QTest::newRow("RadioButton3") << "RadioButton3" << QRect(8, 48, 65, 17);
        QTest::newRow("RadioButton4") << "RadioButton4" << QRect(8, 64, 65, 17);
        QTest::newRow("RadioButton1") << "RadioButton1" << QRect(8, 16, 65, 17);
        QTest::newRow("Edit1") << "Edit1" << QRect(0, 24, 89, 21);
        QTest::newRow("BitBtn2") << "BitBtn2" << QRect(40, 56, 33, 25);
        QTest::newRow("BitBtn1") << "BitBtn1" << QRect(80, 56, 33, 25);
        QTest::newRow("BitBtn3") << "BitBtn3" << QRect(0, 56, 33, 25);
        // 125 + 19 = 144, the form's designed height, and 203 is its full width: the line sits on
        // the bottom edge.
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 125, 203, 19);
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(0, 104, 201, 16);
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        const QRect actual = Named(name)->geometry();
        // A rectangle of zero width and height is empty, and this marks the rows where only the
        // corner is compared; a label's size depends on the font in use.
        if (bounds.isEmpty())
            QCOMPARE(actual.topLeft(), bounds.topLeft());
        else
            QCOMPARE(actual, bounds);
    }

    void fonts()
    {
        const QFont font = Form1->font();
        QCOMPARE(font.pointSize(), 8);
        // The designed font, or one of the fallbacks for it.
        const QString family = QFontInfo(font).family();
        // QFontInfo names the family really used, while QFont would only repeat the one asked for.
        QVERIFY2(QStringList({"MS Sans Serif", "DejaVu Sans Condensed", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"})
                     .contains(family),
                 qPrintable(family));
        // Asked for a family that is not installed, Qt searches fontconfig
        // for it in each script before it tries the substitutes.
        const QStringList installed = QFontDatabase::families();
        const QStringList substitutes = QFont::substitutes(QStringLiteral("MS Sans Serif"));
        // The first family asked for must be an installed one only if at least one substitute is
        // installed; otherwise there is nothing better to put first, and the check is left out.
        if (std::any_of(substitutes.begin(), substitutes.end(),
                        [&](const QString& name) { return installed.contains(name, Qt::CaseInsensitive); }))
            QVERIFY2(installed.contains(font.families().first(), Qt::CaseInsensitive),
                     qPrintable(font.families().join(", ")));
        QCOMPARE(Form1->Label4->font().pointSize(), 10);
        // Label4 has its own size and colour but must resolve to the same family as the form,
        // whichever fallback that is.
        QCOMPARE(QFontInfo(Form1->Label4->font()).family(), family);
        QCOMPARE(Form1->Label4->palette().color(QPalette::WindowText), QColor(Qt::blue));
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("isCancel");
        QTest::newRow("create") << "BitBtn3" << "Создать резервирующий файл" << true << false;
        QTest::newRow("release") << "BitBtn2" << "Освободить место" << false << false;
        QTest::newRow("close") << "BitBtn1" << "Закрыть" << false << true;
    }
    void buttons()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, isDefault);
        QFETCH(bool, isCancel);
        auto* button = qobject_cast<TBitBtn*>(Named(name));
        QCOMPARE(button->CurrentImage().size(), QSize(18, 18));
        QCOMPARE(button->toolTip(), description);
        // The tooltip and the name given to a screen reader must be the same text.
        QCOMPARE(button->accessibleName(), description);
        QCOMPARE(button->Default(), isDefault);
        QCOMPARE(button->Cancel(), isCancel);
    }

    void tabOrderBeforeAndAfterAUnitIsChosen()
    {
        QVERIFY(ShowAndActivate(*Form1));
        QTRY_COMPARE(QApplication::focusWidget(), Form1->Edit1);
        QStringList visited;
        // Four Tabs make one full round back to Edit1.
        for (int i = 0; i < 4; ++i) {
            PressKey(*Form1, Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // No radio button is visited: while none is checked, Tab passes over the whole group.
        QCOMPARE(visited, QStringList({"BitBtn2", "BitBtn1", "BitBtn3", "Edit1"}));

        ClickRadio(Form1->RadioButton3);
        // The click moved the focus into the group, so it is put back to start the second round
        // from the same place as the first.
        Form1->Edit1->setFocus(Qt::MouseFocusReason);
        visited.clear();
        for (int i = 0; i < 5; ++i) {
            PressKey(*Form1, Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // The checked button is now a stop, and the only one in the group, which makes the round
        // five Tabs long.
        QCOMPARE(visited, QStringList({"BitBtn2", "BitBtn1", "BitBtn3", "RadioButton3", "Edit1"}));
        PressKey(*Form1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), Form1->RadioButton3);
    }

    // The numbers fall as the units get smaller, from 4 for Gb to 1 for Byte; 0 is left for no
    // choice.
    void unitHandlers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Gb") << "RadioButton1" << 4 << "Gb";
        QTest::newRow("Mb") << "RadioButton2" << 3 << "Mb";
        QTest::newRow("Kb") << "RadioButton3" << 2 << "Kb";
        QTest::newRow("Byte") << "RadioButton4" << 1 << "Byte";
    }
    void unitHandlers()
    {
        QFETCH(QString, name);
        QFETCH(int, unit);
        QFETCH(QString, shown);
        QVERIFY(ShowAndActivate(*Form1));
        ClickRadio(Named(name));
        QCOMPARE(SizeUnit, unit);
        QCOMPARE(Form1->Label3->Caption(), shown);
        // The corner stays at 96, 32 while the label takes the width of its new text and the
        // height of one line.
        QCOMPARE(Form1->Label3->geometry(),
                 QRect(96, 32, QFontMetrics(Form1->Label3->font()).horizontalAdvance(shown),
                       QFontMetrics(Form1->Label3->font()).height()));
    }

    void choosingKbTwiceRunsItsHandlerOnce()
    {
        QVERIFY(ShowAndActivate(*Form1));
        ClickRadio(Form1->RadioButton3);
        QCOMPARE(SizeUnit, 2);
        // Set behind the window's back as a marker: if the second click ran the handler again, it
        // would put 2 back.
        SizeUnit = 0;
        ClickRadio(Form1->RadioButton3);
        QCOMPARE(SizeUnit, 0);
    }

    void enterOnAnEmptyFieldShowsTheConversionError()
    {
        QVERIFY(ShowAndActivate(*Form1));
        QTRY_COMPARE(QApplication::focusWidget(), Form1->Edit1);
        // Must exist before the key is pressed, because the box opens and is gone again while
        // PressKey runs; seen is read straight after it.
        ErrorBoxProbe probe;

        PressKey(*Form1, Qt::Key_Return);

        QCOMPARE(probe.seen.size(), size_t{1});
        // The box's caption is "v.1.0" while the window's title is "v1.0.", with the dot in
        // another place. The two are separate texts and must not be made alike here.
        QCOMPARE(probe.seen.front().caption, QStringLiteral("Тувра v.1.0"));
        QCOMPARE(probe.seen.front().text, QStringLiteral("'' is not a valid floating point value."));
        QCOMPARE(probe.seen.front().icon, QMessageBox::Critical);
        QCOMPARE(probe.seen.front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The window becomes active again only through events after the box has closed, hence the
        // wait; the focus must then be back in the field.
        QTRY_VERIFY(Form1->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    }

    void fiveMbWithEnterCreatesTheFile()
    {
        QVERIFY(ShowAndActivate(*Form1));
        QTRY_COMPARE(QApplication::focusWidget(), Form1->Edit1);
        ErrorBoxProbe probe;
        PressKey(*Form1, Qt::Key_5);
        ClickRadio(Form1->RadioButton2);
        // The recorders are set up after the unit is chosen, so they hold only what the create
        // itself paints. Each lambda reads the control's value for the recorder to keep.
        PaintRecorder<int> positions(Form1->ProgressBar1, [] { return Form1->ProgressBar1->Position(); });
        PaintRecorder<QString> texts(Form1->StatusBar1, [] { return Form1->StatusBar1->Text(); });

        PressKey(*Form1, Qt::Key_Return);

        QCOMPARE(probe.seen.size(), size_t{0});
        // 5 x 1024 x 1024 = 5242880, which divides by ten without a remainder, so no bytes are
        // lost as they are in the Kb tests.
        QCOMPARE(ReserveFileSize(), 5242880);
        // Each change is drawn during the command; the tenth step asks for
        // 110, which is held at 100 and so changes nothing to draw.
        QCOMPARE(positions.values, std::vector<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0}));
        QCOMPARE(texts.values, std::vector<QString>({QStringLiteral("\u0043оздание резервирующего файла"),
                                                     QStringLiteral("Место зарезервировано!")}));
        QCOMPARE(Form1->StatusBar1->Text(), QStringLiteral("Место зарезервировано!"));
        QCOMPARE(Form1->ProgressBar1->Position(), 0);
    }

    // A create or release asked for during another operation (not as input,
    // which waits anyway, but as an accessibility action does) starts only
    // after it, never inside it.
    void anOperationAskedForDuringOneWaits()
    {
        QVERIFY(ShowAndActivate(*Form1));
        Form1->Edit1->setText(QStringLiteral("1"));
        ClickRadio(Form1->RadioButton3);
        // Called directly instead of through a click, since input would be held back during an
        // operation anyway and could not test the waiting.
        Form1->BitBtn3Click(nullptr);
        // 1 Kb gives 1020 and not 1024 bytes: a tenth of 1024 is cut to 102, and ten times 102 is
        // 1020.
        QCOMPARE(ReserveFileSize(), 1020);
        Form1->Edit1->setText(QStringLiteral("2"));
        {
            // Stands in for a running operation and lasts exactly as long as this block; the two
            // requests inside it must return without doing anything yet.
            const TApplication::Operation operation(*Application);
            Form1->BitBtn2Click(nullptr);
            Form1->BitBtn3Click(nullptr);
            // Neither request has run: a release would have left 0 bytes and its own status text,
            // and a create of 2 Kb would have left 2040.
            QCOMPARE(ReserveFileSize(), 1020);
            QCOMPARE(Form1->StatusBar1->Text(), QStringLiteral("Место зарезервировано!"));
        }
        // Both, in order: the release, then the create of 2 Kb.
        QTRY_COMPARE(ReserveFileSize(), 2040);
        QCOMPARE(Form1->StatusBar1->Text(), QStringLiteral("Место зарезервировано!"));
    }

    void releaseEmptiesTheFile()
    {
        QVERIFY(ShowAndActivate(*Form1));
        ErrorBoxProbe probe;
        Form1->Edit1->setText(QStringLiteral("1"));
        ClickRadio(Form1->RadioButton3);
        QTest::mouseClick(Form1->BitBtn3, Qt::LeftButton);
        QCOMPARE(ReserveFileSize(), 1020);

        QTest::mouseClick(Form1->BitBtn2, Qt::LeftButton);
        QCOMPARE(probe.seen.size(), size_t{0});
        // Release empties Rez.rez but does not delete it. The size alone could not show this,
        // because ReserveFileSize() also gives 0 for a missing file.
        QVERIFY(QFileInfo::exists(QStringLiteral("Rez.rez")));
        QCOMPARE(ReserveFileSize(), 0);
        QCOMPARE(Form1->StatusBar1->Text(), QStringLiteral("Удалён резервирующий файл"));
        QCOMPARE(Form1->ProgressBar1->Position(), 0);
    }

    void doubleClickCreatesTwice()
    {
        QVERIFY(ShowAndActivate(*Form1));
        Form1->Edit1->setText(QStringLiteral("1"));
        ClickRadio(Form1->RadioButton3);
        PaintRecorder<QString> texts(Form1->StatusBar1, [] { return Form1->StatusBar1->Text(); });

        // Sent to the native window and not to the button, so that Qt finds the target and makes
        // the double click itself, as it does for a real mouse. The button is a direct child of
        // the form, so the centre of its geometry is already in window coordinates.
        QTest::mouseDClick(Form1->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           Form1->BitBtn3->geometry().center());

        const QString creating = QStringLiteral("\u0043оздание резервирующего файла");
        const QString done = QStringLiteral("Место зарезервировано!");
        // Both presses count as full clicks, each painting the pair of texts once.
        QCOMPARE(texts.values, std::vector<QString>({creating, done, creating, done}));
        // Still the size of one reservation: the second create replaces the first file's contents
        // and does not add to them, which would give 2040.
        QCOMPARE(ReserveFileSize(), 1020);
    }

    void resizingMovesOnlyTheStatusLine()
    {
        QVERIFY(ShowAndActivate(*Form1));
        std::map<QString, QRect> before;
        // Keyed by object name, so each control compared below needs a name of its own; two with
        // the same name would share one entry.
        for (QWidget* control : Form1->findChildren<QWidget*>())
            before[control->objectName()] = control->geometry();
        const QSize designed = Form1->size();

        Form1->resize(400, 300);

        for (QWidget* control : Form1->findChildren<QWidget*>()) {
            // The status line and whatever lies directly inside it are meant to move, so they are
            // left out here and the line is checked by itself below.
            if (control == Form1->StatusBar1 || control->parentWidget() == Form1->StatusBar1)
                continue;
            QCOMPARE(control->geometry(), before[control->objectName()]);
        }
        // The line keeps its height of 19, stays on the bottom edge at 300 - 19 = 281 and takes
        // the new width.
        QCOMPARE(Form1->StatusBar1->geometry(), QRect(0, 300 - 19, 400, 19));
        Form1->resize(designed);
        // Going back to the designed size must restore the designed place exactly, with no drift
        // from the larger size.
        QCOMPARE(Form1->StatusBar1->geometry(), QRect(0, 125, 203, 19));
    }

    void closingEndsTheLoop_data()
    {
        QTest::addColumn<Action>("close");
        // QTest fills the rows before init() creates the form, so the lambdas read the global
        // Form1 when they are called; a pointer taken here would not be the form under test.
        QTest::newRow("close box") << Action([] { Form1->close(); });
        QTest::newRow("close button") << Action([] { QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton); });
        QTest::newRow("Esc in the size field") << Action([] {
            // Esc must close the window from an edit field as well as from a button, so two rows
            // differ only in where the focus is.
            Form1->Edit1->setFocus(Qt::MouseFocusReason);
            PressKey(*Form1, Qt::Key_Escape);
        });
        QTest::newRow("Esc on a button") << Action([] {
            Form1->BitBtn2->setFocus(Qt::MouseFocusReason);
            PressKey(*Form1, Qt::Key_Escape);
        });
    }
    void closingEndsTheLoop()
    {
        QFETCH(Action, close);
        // A reservation and a status text on the screen, as the program is closed.
        Form1->Edit1->setText(QStringLiteral("1"));
        // Checking the button from code also runs its unit handler, even on the hidden form:
        // without a unit the create below could not give 1020 bytes.
        Form1->RadioButton3->setChecked(true);
        Form1->BitBtn3->Click();
        QCOMPARE(Form1->StatusBar1->Text(), QStringLiteral("Место зарезервировано!"));
        // Closes only once the window is active, because the key presses need the focus. RunLoop
        // has to report that the event loop ended as a result.
        QVERIFY(RunLoop([close] {
            if (QTest::qWaitForWindowActive(Form1))
                close();
        }));
        QVERIFY(!Form1->isVisible());
        // Closing leaves the reservation on the disk; only the release button empties it.
        QCOMPARE(ReserveFileSize(), 1020);
    }

    // The pictures are compiled in and the group box draws its own frame, so
    // nothing up to the first painted frame needs an image plugin (nor the
    // SVG icon engine); each would cost start-up time. Qt's own logging tells
    // the plugins loaded and when the window is painted.
    void noImagePluginLoadsUpToTheFirstPaint()
    {
#ifdef _WIN32
        QSKIP("a static Qt loads no plugin library; exe_resources_test checks that no image format plugin "
              "is linked into tuvra.exe");
#endif
        QProcess program;
        program.setProgram(QStringLiteral(TUVRA_PROGRAM));
        program.setWorkingDirectory(directory->path());
        // Starts from a copy of the whole environment, so the program still finds its display and
        // libraries; only the logging rules are added.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("qt.core.library=true;qt.widgets.painting=true"));
        program.setProcessEnvironment(environment);
        QByteArray log;
        // The log grows as the program writes, and the wait below keeps the event loop running so
        // that these signals arrive.
        connect(&program, &QProcess::readyReadStandardError, [&] { log += program.readAllStandardError(); });
        program.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("Painting and flushing"), 20000);
        // The loop takes the signal after the paint has ended.
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        // Takes whatever was still in the pipe when the program ended.
        log += program.readAllStandardError();
        // Without this check the loop below would pass on a log with no library lines in it,
        // having tested nothing.
        QVERIFY2(log.contains("loaded library"), "no plugin logged at all: the logging rules do not apply");
        for (const QByteArray& line : log.split('\n')) {
            if (line.contains("loaded library"))
                QVERIFY2(!line.contains("/imageformats/") && !line.contains("/iconengines/"), line.constData());
        }
    }

    // POSIX session ends; on Windows Qt itself quits on WM_ENDSESSION.
#ifndef _WIN32
    void sessionEndExitsWithZero_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void sessionEndExitsWithZero()
    {
        QFETCH(int, signal);
        QProcess program;
        program.setProgram(QStringLiteral(TUVRA_PROGRAM));
        program.setWorkingDirectory(directory->path());
        // Sends the program's error output on to the test's own, so that a failure can be read
        // there.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        QVERIFY(program.waitForStarted());
        // Waits until the program has installed its handler. A signal sent earlier would have its
        // default effect and kill the process, and the test would fail or pass by timing.
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(program.processId(), signal), 20000);
        // Uses kill() because QProcess::terminate() can send only SIGTERM, and one row needs
        // SIGHUP.
        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(20000));
        // A process killed by the signal reports CrashExit, so this tells an orderly end from a
        // death by signal; the exit code means something only after it.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
#endif
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it;
// without that the link fails.
TUVRA_TEST_MAIN(WindowTest)
#include "window_test.moc"
