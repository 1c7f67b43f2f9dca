// The keyboard rules every form gets, on a form laid out like the main
// window: Group(RadioA, RadioB, RadioC), Edit, Release, Close (cancel),
// Create (default), Status, Progress.

#include <QApplication>
#include <QTest>

#include <memory>

#include "QtTestSupport.h"
#include "TestForm.h"

// init() and cleanup() run around each row, so no focus, checked radio or recorded click passes
// from one row to the next. The widget names in the tables are looked up in that row's form.
class FormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestForm> form;

    // An empty name gives nullptr, which equals focusWidget() when nothing has the focus. A name
    // that is not found gives nullptr too, so keys() needs a real one for the widget it starts
    // from.
    QWidget* Named(const QString& name) const
    {
        return name.isEmpty() ? nullptr : form->findChild<QWidget*>(name);
    }

    // Checking a radio may itself run its handler, so the record is emptied afterwards. A name
    // that finds no radio leaves the choice as it was.
    void Check(const QString& radio)
    {
        if (auto* button = form->findChild<TRadioButton*>(radio))
            button->setChecked(true);
        form->clicks.clear();
    }

private slots:
    void init() { form = std::make_unique<TestForm>(); }
    void cleanup() { form.reset(); }

    void firstFocus_data()
    {
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no unit chosen: the edit") << "" << "Edit";
        QTest::newRow("a checked radio comes first") << "RadioC" << "RadioC";
    }
    // The radio is checked before the form is shown, so that the choice is there when the form
    // first gives the focus. The window system activates a window in its own time, hence the
    // waiting comparison.
    void firstFocus()
    {
        QFETCH(QString, checked);
        QFETCH(QString, focus);
        Check(checked);
        QVERIFY(ShowAndActivate(*form));
        QTRY_COMPARE(QApplication::focusWidget(), Named(focus));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<QString>("focusAfter");
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                  alt = Qt::AltModifier;
        const QStringList nothing;
        auto row = [&](const char* name, const char* checked, const char* focus, int key, int modifiers,
                       const QStringList& clicked, const char* after) {
            QTest::newRow(name) << checked << focus << key << modifiers << clicked << after;
        };
        // Tab and Shift+Tab over the tab stops, wrapping; radios only while checked.
        row("Tab from the edit", "", "Edit", Qt::Key_Tab, none, nothing, "Release");
        row("Tab through the buttons", "", "Close", Qt::Key_Tab, none, nothing, "Create");
        row("Tab wraps to the edit", "", "Create", Qt::Key_Tab, none, nothing, "Edit");
        // Qt normally reports Shift+Tab as Key_Backtab. The row after next sends Key_Tab with
        // Shift instead, and both must go back.
        row("Shift+Tab wraps to the last button", "", "Edit", Qt::Key_Backtab, shift, nothing, "Create");
        row("Shift+Tab back to the edit", "", "Release", Qt::Key_Backtab, shift, nothing, "Edit");
        row("Tab held with Shift goes back as well", "", "Release", Qt::Key_Tab, shift, nothing, "Edit");
        row("Tab reaches the checked radio", "RadioB", "Create", Qt::Key_Tab, none, nothing, "RadioB");
        row("Tab leaves the checked radio", "RadioB", "RadioB", Qt::Key_Tab, none, nothing, "Edit");
        row("Shift+Tab from the edit to the checked radio", "RadioB", "Edit", Qt::Key_Backtab, shift, nothing,
            "RadioB");
        // Tab goes on from the group's own place in the order: no radio is checked, so the next
        // stop is the edit.
        row("Tab from the group box", "", "Group", Qt::Key_Tab, none, nothing, "Edit");
        row("Tab from the progress bar wraps", "", "Progress", Qt::Key_Tab, none, nothing, "Edit");
        row("Ctrl+Tab does nothing", "", "Edit", Qt::Key_Tab, ctrl, nothing, "Edit");
        // Arrows among siblings, ignoring tab stops, wrapping; the edit keeps them.
        row("Right in the edit stays", "", "Edit", Qt::Key_Right, none, nothing, "Edit");
        row("Down in the edit stays", "", "Edit", Qt::Key_Down, none, nothing, "Edit");
        row("Right to the next button", "", "Release", Qt::Key_Right, none, nothing, "Close");
        row("Down to the next button", "", "Release", Qt::Key_Down, none, nothing, "Close");
        row("Left back to the edit", "", "Release", Qt::Key_Left, none, nothing, "Edit");
        row("Up back a button", "", "Close", Qt::Key_Up, none, nothing, "Release");
        // Tab passes over Status but the arrows do not: from Create, Tab goes to Edit (above) and
        // Right to Status.
        row("Right onto the status bar", "", "Create", Qt::Key_Right, none, nothing, "Status");
        row("Right wraps to the group box", "", "Progress", Qt::Key_Right, none, nothing, "Group");
        row("Left wraps to the progress bar", "", "Group", Qt::Key_Left, none, nothing, "Progress");
        // The checked radio had the focus first; QGroupBox would hand it back.
        row("the group box keeps the focus once its radio had it", "RadioB", "Progress", Qt::Key_Right, none,
            nothing, "Group");
        // The siblings here are the three radios, so the arrows stay in the group. Moving onto a
        // radio also checks it and runs its handler: Down from RadioA records RadioB.
        row("Down in the group checks the next radio", "RadioA", "RadioA", Qt::Key_Down, none, {"RadioB"},
            "RadioB");
        row("Down wraps in the group", "RadioC", "RadioC", Qt::Key_Down, none, {"RadioA"}, "RadioA");
        row("Up in the group", "RadioB", "RadioB", Qt::Key_Up, none, {"RadioA"}, "RadioA");
        row("Alt+Right does nothing", "", "Release", Qt::Key_Right, alt, nothing, "Release");
        // Enter clicks the active button, Esc the cancel button.
        row("Enter in the edit", "", "Edit", Qt::Key_Return, none, {"Create"}, "Edit");
        // The keypad's Enter comes with KeypadModifier set. That must not count as a held
        // modifier, or the key would do nothing, as in the Shift, Ctrl and Alt rows below.
        row("keypad Enter in the edit", "", "Edit", Qt::Key_Enter, Qt::KeypadModifier, {"Create"}, "Edit");
        row("Enter on a radio", "RadioB", "RadioB", Qt::Key_Return, none, {"Create"}, "RadioB");
        row("Enter on the group box", "", "Group", Qt::Key_Return, none, {"Create"}, "Group");
        // A focused button is the active one, so Enter clicks it and not Create, although Create
        // is the default.
        row("Enter on a focused button", "", "Release", Qt::Key_Return, none, {"Release"}, "Release");
        row("Enter on the cancel button", "", "Close", Qt::Key_Return, none, {"Close"}, "Close");
        row("Esc in the edit", "", "Edit", Qt::Key_Escape, none, {"Close"}, "Edit");
        row("Esc on a button", "", "Release", Qt::Key_Escape, none, {"Close"}, "Release");
        row("Shift+Enter", "", "Edit", Qt::Key_Return, shift, nothing, "Edit");
        row("Ctrl+Enter", "", "Edit", Qt::Key_Return, ctrl, nothing, "Edit");
        row("Alt+Enter", "", "Edit", Qt::Key_Return, alt, nothing, "Edit");
        row("Shift+Esc", "", "Edit", Qt::Key_Escape, shift, nothing, "Edit");
        row("Ctrl+Esc", "", "Release", Qt::Key_Escape, ctrl, nothing, "Release");
        row("Alt+Esc", "", "Edit", Qt::Key_Escape, alt, nothing, "Edit");
        row("Space on a focused button", "", "Release", Qt::Key_Space, none, {"Release"}, "Release");
        // The unit choice from the keyboard, where the rules above leave keys free.
        row("Space on the group box: to the checked radio", "RadioB", "Group", Qt::Key_Space, none, nothing,
            "RadioB");
        // Only the focus moves: RadioA stays unchecked and no handler runs. It takes another
        // Space, as in the row for an unchecked radio below, to check it.
        row("Space on the group box, none checked: to the topmost, unchecked", "", "Group", Qt::Key_Space, none,
            nothing, "RadioA");
        row("Shift+Space on the group box does nothing", "", "Group", Qt::Key_Space, shift, nothing, "Group");
        row("Space on an unchecked radio checks it", "", "RadioA", Qt::Key_Space, none, {"RadioA"}, "RadioA");
        // With none checked, the step counts from the focused radio: from RadioA down to RadioB.
        row("Down from an unchecked radio checks the next", "", "RadioA", Qt::Key_Down, none, {"RadioB"}, "RadioB");
        row("Up from the topmost wraps to the last", "", "RadioA", Qt::Key_Up, none, {"RadioC"}, "RadioC");
        row("Tab from an unchecked radio", "", "RadioA", Qt::Key_Tab, none, nothing, "Edit");
        // The key is matched with the first letter of a radio's caption, M for RadioB and K for
        // RadioC. The radio is checked, its handler runs and the focus moves to it.
        row("Alt+first letter from the edit chooses", "", "Edit", Qt::Key_M, alt, {"RadioB"}, "RadioB");
        row("Alt+first letter from a button chooses", "RadioB", "Release", Qt::Key_K, alt, {"RadioC"}, "RadioC");
        // RadioB is checked already, so only the focus moves and nothing is recorded.
        row("Alt+first letter of the checked one: no handler again", "RadioB", "Edit", Qt::Key_M, alt, nothing,
            "RadioB");
        row("Alt with a letter no radio starts with", "", "Edit", Qt::Key_X, alt, nothing, "Edit");
        row("the letter alone types into the edit", "", "Edit", Qt::Key_M, none, nothing, "Edit");
    }
    void keys()
    {
        QFETCH(QString, checked);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, clicked);
        QFETCH(QString, focusAfter);
        Check(checked);
        QVERIFY(ShowAndActivate(*form));
        // setFocus() works whatever a widget's focus policy is, so a row can also start on Group
        // or Progress, which Tab does not reach.
        Named(focus)->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), Named(focus));
        // Showing the form and moving the focus may have recorded something; from here on the
        // record holds what the key alone does.
        form->clicks.clear();

        // The results are compared without waiting: the key's whole effect must be there when
        // PressKey() returns.
        PressKey(*form, key, Qt::KeyboardModifiers(modifiers));

        QCOMPARE(form->clicks, clicked);
        QCOMPARE(QApplication::focusWidget(), Named(focusAfter));
    }

    void activeButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("active");
        QTest::newRow("edit: the default button") << "Edit" << "Create";
        QTest::newRow("a focused button") << "Release" << "Release";
        QTest::newRow("the cancel button focused") << "Close" << "Close";
        QTest::newRow("group box: the default button") << "Group" << "Create";
    }
    // All three buttons are looked at, so a row holds only if the named one is active and the
    // other two are not: with the focus on Group, Create is active, Release and Close are not.
    void activeButton()
    {
        QFETCH(QString, focus);
        QFETCH(QString, active);
        QVERIFY(ShowAndActivate(*form));
        // From another button first, so that the active one must change back.
        form->Close->setFocus(Qt::MouseFocusReason);
        Named(focus)->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), Named(focus));
        for (TBitBtn* button : {form->Release, form->Close, form->Create})
            QCOMPARE(button->Active(), button->objectName() == active);
    }
};

TUVRA_TEST_MAIN(FormTest)
#include "form_test.moc"
