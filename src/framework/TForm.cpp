#include "framework/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPalette>
#include <QWindow>

#include <algorithm>

#include "framework/TWinControl.h"

namespace {

constexpr char tabOrderProperty[] = "TabOrder";

// The children of parent that are in the tab order, sorted by it.
std::vector<QWidget*> TabSiblings(const QWidget* parent)
{
    std::vector<QWidget*> list;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(tabOrderProperty).isValid())
            list.push_back(child);
    }
    std::stable_sort(list.begin(), list.end(), [](const QWidget* a, const QWidget* b) {
        return a->property(tabOrderProperty).toInt() < b->property(tabOrderProperty).toInt();
    });
    return list;
}

void CollectTabOrder(const QWidget* parent, std::vector<QWidget*>& list)
{
    for (QWidget* child : TabSiblings(parent)) {
        list.push_back(child);
        CollectTabOrder(child, list);
    }
}

bool IsTabStop(const QWidget* control)
{
    const auto* win = qobject_cast<const TWinControl*>(control);
    return win != nullptr && win->TabStop();
}

bool WantsArrows(const QWidget* control)
{
    const auto* win = qobject_cast<const TWinControl*>(control);
    return win != nullptr && win->WantArrows();
}

bool CanFocus(const QWidget* control)
{
    return control->isVisible() && control->isEnabled();
}

// Steps cyclically through list from current (or from one end when current
// is not in it) to the first control that fits.
template <class Fits>
QWidget* FindNext(const std::vector<QWidget*>& list, QWidget* current, bool forward, Fits fits)
{
    const auto count = static_cast<std::ptrdiff_t>(list.size());
    if (count == 0)
        return nullptr;
    const auto found = std::find(list.begin(), list.end(), current);
    std::ptrdiff_t start = found == list.end() ? (forward ? count - 1 : 0) : found - list.begin();
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        const std::ptrdiff_t index = ((start + (forward ? step : -step)) % count + count) % count;
        if (list[index] != current && fits(list[index]))
            return list[index];
    }
    return nullptr;
}

} // namespace

void SetTabOrder(QWidget* control, int order)
{
    control->setProperty(tabOrderProperty, order);
}

TForm::TForm(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    focusChanged_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

TForm::~TForm()
{
    // QWidget's destructor still moves the focus, when this is no TForm any more.
    disconnect(focusChanged_);
}

std::vector<QWidget*> TForm::TabOrderList() const
{
    std::vector<QWidget*> list;
    CollectTabOrder(this, list);
    return list;
}

std::vector<TButtonControl*> TForm::Buttons() const
{
    std::vector<TButtonControl*> list;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<TButtonControl*>(child))
            list.push_back(button);
    }
    return list;
}

TButtonControl* TForm::ActiveButton() const
{
    for (TButtonControl* button : Buttons()) {
        if (button->Active())
            return button;
    }
    return nullptr;
}

TButtonControl* TForm::CancelButton() const
{
    for (TButtonControl* button : Buttons()) {
        if (button->Cancel())
            return button;
    }
    return nullptr;
}

void TForm::OnFocusChanged(QWidget* now)
{
    if (now == nullptr || now->window() != this)
        return;
    // Rule 4, pushed into the buttons as Qt does for its default button.
    auto* focused = qobject_cast<TButtonControl*>(now);
    for (TButtonControl* button : Buttons())
        button->SetActive(focused != nullptr ? button == focused : button->Default());
}

void TForm::SelectNext(QWidget* current, bool forward)
{
    const auto list = TabOrderList();
    QWidget* next = FindNext(list, current, forward,
                             [](const QWidget* control) { return IsTabStop(control) && CanFocus(control); });
    if (next != nullptr)
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TForm::SelectNextSibling(QWidget* current, bool forward)
{
    if (current == nullptr || current->parentWidget() == nullptr)
        return;
    const auto list = TabSiblings(current->parentWidget());
    QWidget* next = FindNext(list, current, forward, CanFocus);
    if (next != nullptr)
        next->setFocus(Qt::OtherFocusReason);
}

bool TForm::DialogKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QWidget* focus = focusWidget();
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(held & (Qt::ControlModifier | Qt::AltModifier)))
            SelectNext(focus, event->key() == Qt::Key_Tab && !(held & Qt::ShiftModifier));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if ((held & Qt::AltModifier) || WantsArrows(focus))
            return false;
        SelectNextSibling(focus, event->key() == Qt::Key_Right || event->key() == Qt::Key_Down);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (held == Qt::NoModifier) {
            if (TButtonControl* button = ActiveButton())
                button->Click();
        }
        return true;
    case Qt::Key_Escape:
        if (held == Qt::NoModifier) {
            if (TButtonControl* button = CancelButton())
                button->Click();
        }
        return true;
    default:
        return false;
    }
}

namespace {

// A designed family that is not installed costs Qt a fontconfig search for
// it in every script before it tries the substitutes, and a list of families
// makes it sort every installed font for fallbacks before the first letter
// is drawn. Asked for the first installed substitute alone, Qt finds the same
// font at once and looks for fallbacks only if a letter is missing from it.
void UseInstalledFamilies(QWidget& form)
{
    const QStringList families = form.font().families();
    if (families.isEmpty())
        return;
    const QStringList substitutes = QFont::substitutes(families.first());
    if (substitutes.isEmpty())
        return;
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(families.first(), Qt::CaseInsensitive))
        return;
    const auto found = std::find_if(substitutes.begin(), substitutes.end(), [&](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    });
    if (found == substitutes.end())
        return;
    QFont font = form.font();
    font.setFamilies(QStringList(*found) + families.mid(1));
    form.setFont(font);
}

} // namespace

bool TForm::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        UseInstalledFamilies(*this);
    // The controls sit at fixed places, so a smaller client area only hides
    // some. Held as the minimum, the designed size also holds where the
    // window's title bar is drawn inside the size the compositor offered
    // first (sway with client-side decorations keeps that size otherwise).
    if (event->type() == QEvent::Polish && isWindow() && minimumSize().isNull())
        setMinimumSize(size());
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        if (focusWidget() == nullptr) {
            const auto list = TabOrderList();
            const auto first = std::find_if(list.begin(), list.end(),
                                            [](const QWidget* control) { return IsTabStop(control) && CanFocus(control); });
            if (first != list.end())
                (*first)->setFocus(Qt::OtherFocusReason);
        }
    }
    return QWidget::event(event);
}

bool TForm::BlockedByModalWindow() const
{
    // Some platforms pass a close request on without asking whether a modal
    // window blocks this one (Wayland's compositor close does), so the form
    // asks itself. A modal window blocks every window but itself and those
    // above it in its chain of transient parents.
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal == nullptr)
        return false;
    for (const QWindow* above = windowHandle(); above != nullptr; above = above->transientParent()) {
        if (above == modal)
            return false;
    }
    return true;
}

void TForm::closeEvent(QCloseEvent* event)
{
    // While a modal window is open, the form is disabled and a close request
    // does nothing; otherwise no form refuses to close.
    if (BlockedByModalWindow()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}
