#pragma once
// The error box: a modal box with the given caption, the stop icon and one
// OK button, over the active window, which is active again afterwards with
// the focus on the control that had it.

#include <QFont>
#include <QString>

#include <string>

#include "framework/SpareDescriptors.h"

class ErrorBox {
public:
    // Draws a box once, unseen, so that its fonts and icon are loaded while
    // descriptors are free; the box's font is kept so they stay.
    void Prepare(const QString& caption);
    // Any mouse grab is released and the full-stop rule applied to message.
    void Show(const QString& caption, const std::string& message);

private:
    // Taken from the room the start-up checks make sure of. The box was
    // seen to need 1 on X11 and 3 on Wayland (weston); the rest is margin.
    SpareDescriptors spares_{8};
    QFont font_;
};
