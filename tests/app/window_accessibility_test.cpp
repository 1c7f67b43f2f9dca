// The main window as a screen reader meets it, and a keyboard-only create:
// names, roles and descriptions from the form description, then the unit
// chosen, the size entered and the file created without a mouse, with each
// status text and position announced.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "AccessibilityProbe.h"
#include "QtTestSupport.h"
#include "Unit1.h"
#include "engine/Reservation.h"

// Reads the window through Qt's accessibility interfaces, then drives it with keys alone and
// compares the announcements recorded on the way. All tests share one Form1, created and shown
// once in a temporary working directory, and QTest runs them in the order they are declared. The
// described rows therefore have to come before createFromTheKeyboardAlone: they expect an empty
// name for Label3 and StatusBar1, and after the create those names hold the unit and the last
// status text.
class WindowAccessibilityTest : public QObject {
    Q_OBJECT

    QTemporaryDir directory;
    QString startDirectory;

private slots:
    void initTestCase()
    {
        QVERIFY(directory.isValid());
        startDirectory = QDir::currentPath();
        // Rez.rez is opened by a relative name, so the current directory decides where the file
        // lands.
        QVERIFY(QDir::setCurrent(directory.path()));
        Application->CreateForm(Form1);
        QVERIFY(ShowAndActivate(*Form1));
    }
    // Leaves the directory before the QTemporaryDir member removes it; Windows does not delete a
    // directory that is some process's current one.
    void cleanupTestCase() { QDir::setCurrent(startDirectory); }

    void described_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("the window") << "Form1" << int(QAccessible::Window) << "Тувра v1.0." << "";
        QTest::newRow("the size field, by its label")
            << "Edit1" << int(QAccessible::EditableText) << "Необходимое место" << "";
        QTest::newRow("the progress bar, by its label") << "ProgressBar1" << int(QAccessible::ProgressBar) << "Готово:"
                                                        << "";
        QTest::newRow("the unit label, empty until a choice")
            << "Label3" << int(QAccessible::StaticText) << "" << "Выбранная единица";
        QTest::newRow("the group box tells its keys")
            << "GroupBox1" << int(QAccessible::Grouping) << "Единицы:"
            << "Пробел: к выбранной единице, стрелки: выбрать другую; Alt+G, Alt+M, Alt+K, Alt+B: выбрать сразу";
        QTest::newRow("the create button") << "BitBtn3" << int(QAccessible::Button) << "Создать резервирующий файл"
                                           << "Создать резервирующий файл";
        QTest::newRow("the status line") << "StatusBar1" << int(QAccessible::StatusBar) << "" << "";
    }
    void described()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // findChild looks only below the form, so the form itself has to be picked by hand.
        QObject* object = control == "Form1" ? static_cast<QObject*>(Form1) : Form1->findChild<QObject*>(control);
        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(object);
        QVERIFY(described != nullptr);
        QCOMPARE(int(described->role()), role);
        QCOMPARE(described->text(QAccessible::Name), name);
        QCOMPARE(described->text(QAccessible::Description), description);
    }

    void createFromTheKeyboardAlone()
    {
        // Has to exist before the first key, since the lists compared below hold what was
        // announced from here on.
        AccessibilityProbe probe;
        QTRY_COMPARE(QApplication::focusWidget(), Form1->Edit1);
        QTest::keyClicks(Form1->Edit1, QStringLiteral("5"));
        // Back to the last button, then with the arrows over the status line
        // and the progress bar round to the group box, in with Space, and
        // Down from Gb to Mb, Kb.
        PressKey(*Form1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), Form1->BitBtn3);
        for (int i = 0; i < 3; ++i)
            PressKey(*Form1, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), Form1->GroupBox1);
        PressKey(*Form1, Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), Form1->RadioButton1);
        // Space only moved the focus to the Gb button: had it chosen the unit, SizeUnit would be 4
        // by now.
        QCOMPARE(SizeUnit, 0);
        PressKey(*Form1, Qt::Key_Down);
        PressKey(*Form1, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), Form1->RadioButton3);
        QCOMPARE(SizeUnit, 2);
        PressKey(*Form1, Qt::Key_Return);

        // 5 Kb is 5 x 1024 = 5120 bytes, which shows that Return reached the create command
        // although the focus is on a radio button.
        QCOMPARE(QFileInfo(QStringLiteral("Rez.rez")).size(), 5120);
        QStringList units;
        for (const auto& event : AccessibilityProbe::Of(Form1->Label3, QAccessible::NameChanged))
            units << event.name;
        // Gb is missing because it had the focus but was never chosen; each Down chose the unit it
        // moved to.
        QCOMPARE(units, QStringList({"Mb", "Kb"}));
        QStringList statuses;
        for (const auto& event : AccessibilityProbe::Of(Form1->StatusBar1, QAccessible::NameChanged))
            statuses << event.name;
        QCOMPARE(statuses, QStringList({"Cоздание резервирующего файла", "Место зарезервировано!"}));
        QList<int> positions;
        for (const auto& event : AccessibilityProbe::Of(Form1->ProgressBar1, QAccessible::ValueChanged))
            positions << event.value.toInt();
        // 100 is announced once and the return to 0 is announced too, so a reader hears both the
        // end of the work and the reset.
        QCOMPARE(positions, QList<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0}));
    }
};

TUVRA_TEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
