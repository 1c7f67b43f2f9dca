#pragma once
// A group box holding controls. It is not a tab stop, but the arrow keys may
// bring the focus to it, and it keeps it: QGroupBox would pass it on to the
// child that had the focus last, such as the checked radio button.
//
// It draws its own face, an etched frame whose top edge runs through the
// middle of the title, and the title at 8 from the left on the background:
// the style's frame would be read from a PNG picture, and reading it makes
// Qt load its image plugins at start-up. With the focus, the title is framed
// by a dotted rectangle.
//
// From the keyboard its radio buttons are reached in two ways that the
// form's own keys leave free: Space on the focused group box moves the focus
// to its checked radio button, or with none checked to the topmost one,
// without checking it (the arrows then choose); and Alt with the first
// letter of a radio button's caption checks that button and focuses it.

#include <QGroupBox>

class TRadioButton;
class QKeyEvent;
class QPainter;
class QShortcut;

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);

    // The radio button that Space on the group box moves the focus to.
    TRadioButton* EntryButton() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PaintFrame(QPainter& painter) const;
    QRect TitleRect() const;
    bool EnterGroup(const QKeyEvent& key);
    void UpdateAccelerators();
    QList<TRadioButton*> RadioButtons() const;

    QList<QShortcut*> accelerators_;
};
