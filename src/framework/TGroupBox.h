#pragma once
// A group box holding controls. It is not a tab stop, but the arrow keys may
// bring the focus to it, and it keeps it (QGroupBox would pass it on to a
// child).

#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};
