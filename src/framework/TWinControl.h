#pragma once
// What a control tells its form, so that the form's keyboard rules need no
// knowledge of the concrete controls. Controls declare these interfaces with
// Q_INTERFACES and the form asks through qobject_cast; a control that
// declares none is never a tab stop and leaves the arrow keys to the form.

#include <QObject>

class TWinControl {
public:
    virtual ~TWinControl() = default;

    // Reached by Tab and Shift+Tab.
    virtual bool TabStop() const = 0;
    // Keeps the arrow keys for itself instead of leaving them to the form.
    virtual bool WantArrows() const { return false; }
};

// A button that the form clicks: the active one for Enter, the cancel one for Esc.
class TButtonControl : public TWinControl {
public:
    bool TabStop() const override { return true; }

    virtual bool Default() const = 0;
    virtual bool Cancel() const = 0;
    // The button Enter clicks; the form sets it whenever the focus moves.
    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual void Click() = 0;
};

Q_DECLARE_INTERFACE(TWinControl, "org.quibrel-lab.tuvra.TWinControl")
Q_DECLARE_INTERFACE(TButtonControl, "org.quibrel-lab.tuvra.TButtonControl")
