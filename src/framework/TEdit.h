#pragma once
// A one-line edit that selects all its text when entered from the keyboard.
// It keeps the arrow keys for itself.

#include <QLineEdit>

#include "framework/TWinControl.h"

class TEdit : public QLineEdit, public TWinControl {
    Q_OBJECT
    Q_INTERFACES(TWinControl)
public:
    explicit TEdit(QWidget* parent = nullptr);

    bool TabStop() const override { return true; }
    bool WantArrows() const override { return true; }

protected:
    void focusInEvent(QFocusEvent* event) override;
};
