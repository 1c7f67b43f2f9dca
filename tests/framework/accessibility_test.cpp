// What assistive technology learns of the controls: roles, names, states and
// values, and the events that announce a new status text or position.

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>

#include "AccessibilityProbe.h"
#include "QtTestSupport.h"
#include "TestForm.h"

namespace {

// Qt keeps the interface in its own cache, so a caller must not delete it. It is null when Qt has
// no interface for the object.
QAccessibleInterface* Described(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

// init and cleanup run around each data row as well as each plain test, so every row starts with a
// new form and an empty event list; the exact event counts below depend on that.
class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestForm> form;
    std::unique_ptr<AccessibilityProbe> probe;

    // The form is not its own child, so findChild could not return it; the name "form" stands for
    // the window itself. An unknown name gives null.
    QWidget* Named(const QString& name) const
    {
        return name == "form" ? form.get() : form->findChild<QWidget*>(name);
    }

private slots:
    void init()
    {
        form = std::make_unique<TestForm>();
        form->setWindowTitle(QStringLiteral("Тувра v1.0."));
        form->Group->setTitle(QStringLiteral("Единицы:"));
        QVERIFY(ShowAndActivate(*form));
        // Made only once the window is active, so the events of showing it are not in the list.
        probe = std::make_unique<AccessibilityProbe>();
    }
    void cleanup()
    {
        // The probe goes first: its destructor removes the update handler, so nothing is recorded
        // while the controls are being destroyed.
        probe.reset();
        form.reset();
    }

    void roles_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focusable");
        QTest::newRow("the form is a window named by its caption")
            << "form" << int(QAccessible::Window) << "Тувра v1.0." << false;
        // Not tab stops, but the arrow keys bring the focus to them.
        QTest::newRow("the group box, named by its title")
            << "Group" << int(QAccessible::Grouping) << "Единицы:" << true;
        QTest::newRow("the status line, empty at first") << "Status" << int(QAccessible::StatusBar) << "" << true;
        QTest::newRow("the progress bar") << "Progress" << int(QAccessible::ProgressBar) << "" << true;
    }
    void roles()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, focusable);
        QAccessibleInterface* described = Described(Named(control));
        // QVERIFY leaves the function when it fails, so the lines below never use a null
        // interface.
        QVERIFY(described != nullptr);
        QCOMPARE(int(described->role()), role);
        QCOMPARE(described->text(QAccessible::Name), name);
        QCOMPARE(bool(described->state().focusable), focusable);
    }

    void focusedStateFollowsTheArrows()
    {
        form->Create->setFocus(Qt::MouseFocusReason);
        PressKey(*form, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), form->Status);
        QVERIFY(Described(form->Status)->state().focused);
        QVERIFY(!AccessibilityProbe::Of(form->Status, QAccessible::Focus).isEmpty());
    }

    void statusLineNamesAndAnnouncesEachText()
    {
        form->Status->SetText(QStringLiteral("Cоздание резервирующего файла"));
        form->Status->SetText(QStringLiteral("Место зарезервировано!"));
        QCOMPARE(Described(form->Status)->text(QAccessible::Name), QStringLiteral("Место зарезервировано!"));
        // Each entry holds the name read when its event came, so the first still has the first
        // text although the second has replaced it by now.
        const auto announced = AccessibilityProbe::Of(form->Status, QAccessible::NameChanged);
        QCOMPARE(announced.size(), 2);
        QCOMPARE(announced[0].name, QStringLiteral("Cоздание резервирующего файла"));
        QCOMPARE(announced[1].name, QStringLiteral("Место зарезервировано!"));
        // The size grip is for the mouse; a screen reader sees no child.
        QCOMPARE(Described(form->Status)->childCount(), 0);
    }

    void progressValue_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("inside the range") << 40 << 40 << "40%";
        // 110 is held at 100, and the one event must carry 100 as well, not the number asked for.
        QTest::newRow("held at the end") << 110 << 100 << "100%";
    }
    void progressValue()
    {
        QFETCH(int, set);
        QFETCH(int, value);
        QFETCH(QString, text);
        form->Progress->SetPosition(set);
        QAccessibleInterface* described = Described(form->Progress);
        QAccessibleValueInterface* values = described->valueInterface();
        QVERIFY(values != nullptr);
        QCOMPARE(values->currentValue().toInt(), value);
        QCOMPARE(values->minimumValue().toInt(), 0);
        QCOMPARE(values->maximumValue().toInt(), 100);
        QCOMPARE(described->text(QAccessible::Value), text);
        const auto changes = AccessibilityProbe::Of(form->Progress, QAccessible::ValueChanged);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].value.toInt(), value);
    }

    void groupBoxLabelsItsButtons()
    {
        const auto labelled = Described(form->Group)->relations(QAccessible::Labelled);
        // Each relation is a pair whose first part is the interface at the other end; its object
        // is collected so that the radio buttons can be looked up in any order.
        QList<QObject*> targets;
        for (const auto& relation : labelled)
            targets.append(relation.first->object());
        for (QObject* radio : {form->RadioA, form->RadioB, form->RadioC})
            QVERIFY(targets.contains(radio));
    }
};

TUVRA_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
