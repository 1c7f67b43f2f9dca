#pragma once
// A key belongs to the window that had the keyboard when it was typed.
// Keys that wait for the end of an operation reach that window later, and
// by then it may have lost the activation: on Wayland a virtual keyboard
// that leaves the seat takes the keyboard focus with it, and Qt acts on
// that at once while the keys wait. Shortcuts and the form's keyboard rules
// go by the active window, so for such a key its window is made active
// again; once the waiting keys are through, the activation is set back to
// what the platform last reported.

#include <QObject>

class QWidget;

class KeysAsTyped : public QObject {
    Q_OBJECT
public:
    // Watches the keys of the whole application.
    explicit KeysAsTyped(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ActivateFor(QWidget* window);
    void RestoreActivation();

    bool restorePending_ = false;
};
