#pragma once
// The base of every form: the window with its designed place, and the
// keyboard rules that any form gets:
//  1. on first activation the focus goes to the first tab stop (depth first);
//  2. Tab and Shift+Tab step through the tab stops of the whole window,
//     Ctrl+Tab does nothing;
//  3. the arrow keys (except in an edit, which keeps them) step among the
//     siblings of the focused control, tab stops or not, wrapping around;
//  4. the active button is the focused button, or else the default button;
//     the form sets it in the buttons whenever its focus moves;
//  5. Enter clicks the active button, 6. Esc the cancel button,
//  7. both only with Shift, Ctrl and Alt up.
// The tab order of a control is its "TabOrder" property (the form
// description sets it); a control without one is not in the tab order.
// What a control is (tab stop, keeps the arrows, button) it says itself
// through the interfaces of TWinControl.h. Closing the form emits Closed();
// while a modal window blocks it, a close request does nothing.

#include <QWidget>

#include <vector>

class QKeyEvent;
class TButtonControl;

class TForm : public QWidget {
    Q_OBJECT
    // The designed screen position of the window's outer frame.
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    int Left() const { return pos().x(); }
    void SetLeft(int left) { move(left, pos().y()); }
    int Top() const { return pos().y(); }
    void SetTop(int top) { move(pos().x(), top); }

    // Handles the form's keys (rules 2 to 7); true when the key was used.
    bool DialogKey(QKeyEvent* event);

    // The button Enter clicks (rule 4) and the one Esc clicks.
    TButtonControl* ActiveButton() const;
    TButtonControl* CancelButton() const;

    // The controls of the whole window in tab order, depth first.
    std::vector<QWidget*> TabOrderList() const;

signals:
    // The form accepted a close request; it hides next.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SelectNext(QWidget* current, bool forward);
    void SelectNextSibling(QWidget* current, bool forward);
    void OnFocusChanged(QWidget* now);
    std::vector<TButtonControl*> Buttons() const;
    bool BlockedByModalWindow() const;

    bool activated_ = false;
    QMetaObject::Connection focusChanged_;
};

// Places a control in its parent's tab order.
void SetTabOrder(QWidget* control, int order);
