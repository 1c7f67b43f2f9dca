#pragma once
// A one-line edit that selects all its text when entered from the keyboard.
// It keeps the arrow keys for itself.

#include <QLineEdit>

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};
