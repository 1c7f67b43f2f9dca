/*
 * Builds the adapters through which Qt answers assistive technology about the form, group box,
 * status bar and progress bar. InstallAccessibility registers Describe as a factory; Qt then
 * passes it an object and a class name, and gets back a new adapter for that class or null. The
 * adapters store no captions or positions of their own: they read the widget at each query, so an
 * answer is current without any update call. What they don't override falls through to
 * QAccessibleWidget.
 */
#include "framework/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

#include "framework/TForm.h"
#include "framework/TGroupBox.h"
#include "framework/TProgressBar.h"
#include "framework/TStatusBar.h"

namespace {

// A control outside the tab order that the arrow keys can focus.
class ArrowReachable : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::State state() const override
    {
        // Only the focusable bit is forced; disabled, invisible and the other flags stay as Qt
        // reads them from the widget.
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        return state;
    }
};

class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

class GroupBoxAccessible : public ArrowReachable {
public:
    explicit GroupBoxAccessible(TGroupBox* box) : ArrowReachable(box, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override
    {
        // A name set with setAccessibleName wins over the title, and the base class returns it.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TGroupBox*>(widget())->title();
        return ArrowReachable::text(kind);
    }

    // The title labels the controls inside.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto found = ArrowReachable::relations(match);
        // match is a set of flags, so the children are added for any request that includes
        // Labelled, beside what the base found. The relation describes the returned object: each
        // child is the labelled one.
        if (match & QAccessible::Labelled) {
            for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // A child without a description gives null and is left out. Qt owns the
                // interfaces, so nothing here deletes them.
                if (QAccessibleInterface* labelled = QAccessible::queryAccessibleInterface(child))
                    found.append({labelled, QAccessible::Labelled});
            }
        }
        return found;
    }
};

class StatusBarAccessible : public ArrowReachable {
public:
    explicit StatusBarAccessible(TStatusBar* bar) : ArrowReachable(bar, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TStatusBar*>(widget())->Text();
        return ArrowReachable::text(kind);
    }

    // The size grip is for the mouse only.
    int childCount() const override { return 0; }
    // This must agree with childCount() and indexOfChild(): a count of zero goes with no child at
    // any index.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

class ProgressBarAccessible : public ArrowReachable, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(TProgressBar* bar) : ArrowReachable(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters under multiple inheritance: the void pointer must hold the address of
        // the value interface's part, which differs from that of the whole object.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return ArrowReachable::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        // The position is used unscaled: 40 reads as "40%".
        if (kind == QAccessible::Value)
            return QStringLiteral("%1%").arg(Bar()->Position());
        return ArrowReachable::text(kind);
    }

    QVariant currentValue() const override { return Bar()->Position(); }
    void setCurrentValue(const QVariant&) override {} // the user cannot move it
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    // The cast is unchecked; it holds because the constructor accepts nothing but a TProgressBar.
    const TProgressBar* Bar() const { return static_cast<const TProgressBar*>(widget()); }
};

QAccessibleInterface* Describe(const QString& className, QObject* object)
{
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    // Qt asks for each class of the object, the most derived first.
    if (className == QLatin1String("TForm"))
        return new FormAccessible(static_cast<TForm*>(object));
    if (className == QLatin1String("TGroupBox"))
        return new GroupBoxAccessible(static_cast<TGroupBox*>(object));
    if (className == QLatin1String("TStatusBar"))
        return new StatusBarAccessible(static_cast<TStatusBar*>(object));
    if (className == QLatin1String("TProgressBar"))
        return new ProgressBarAccessible(static_cast<TProgressBar*>(object));
    // Null sends Qt on to the next base class name, so a class derived from TForm still ends up
    // with FormAccessible.
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Describe);
        return true;
    }();
    (void)installed;
}
