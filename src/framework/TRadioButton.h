#pragma once
// A radio button of a group (the buttons with the same parent). Checking one
// unchecks the others without running their handlers; clicking the checked
// one does nothing. Its handler runs when it becomes checked, also when the
// arrow keys bring the focus to it. It is a tab stop only while checked.

#include <QRadioButton>

#include "framework/Events.h"
#include "framework/TWinControl.h"

class TRadioButton : public QRadioButton, public TWinControl {
    Q_OBJECT
    Q_INTERFACES(TWinControl)
public:
    explicit TRadioButton(QWidget* parent = nullptr);

    bool TabStop() const override { return isChecked(); }

    template <class Receiver, class Class>
    void SetOnClick(Receiver* receiver, void (Class::*handler)(TObject*))
    {
        onClick_ = TNotifyEvent(receiver, handler);
    }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    TNotifyEvent onClick_;
};
