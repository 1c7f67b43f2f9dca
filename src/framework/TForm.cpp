#include "framework/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>

#include "framework/TApplication.h"
#include "framework/TBitBtn.h"
#include "framework/TEdit.h"
#include "framework/TRadioButton.h"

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
    if (auto* radio = qobject_cast<const TRadioButton*>(control))
        return radio->isChecked();
    return qobject_cast<const TEdit*>(control) != nullptr || qobject_cast<const TBitBtn*>(control) != nullptr;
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

std::vector<TBitBtn*> TForm::Buttons() const
{
    const auto found = findChildren<TBitBtn*>();
    return {found.begin(), found.end()};
}

TBitBtn* TForm::ActiveButton() const
{
    if (auto* focused = qobject_cast<TBitBtn*>(focusWidget()))
        return focused;
    for (TBitBtn* button : Buttons()) {
        if (button->Default())
            return button;
    }
    return nullptr;
}

TBitBtn* TForm::CancelButton() const
{
    for (TBitBtn* button : Buttons()) {
        if (button->Cancel())
            return button;
    }
    return nullptr;
}

void TForm::OnFocusChanged(QWidget* now)
{
    if (now == nullptr || now->window() != this)
        return;
    // The frame of the active button follows the focus.
    for (TBitBtn* button : Buttons())
        button->update();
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
        if ((held & Qt::AltModifier) || qobject_cast<TEdit*>(focus) != nullptr)
            return false;
        SelectNextSibling(focus, event->key() == Qt::Key_Right || event->key() == Qt::Key_Down);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (held == Qt::NoModifier) {
            if (TBitBtn* button = ActiveButton())
                button->Click();
        }
        return true;
    case Qt::Key_Escape:
        if (held == Qt::NoModifier) {
            if (TBitBtn* button = CancelButton())
                button->Click();
        }
        return true;
    default:
        return false;
    }
}

bool TForm::event(QEvent* event)
{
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

void TForm::closeEvent(QCloseEvent* event)
{
    // Closing the main form ends the program.
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
    event->accept();
}
