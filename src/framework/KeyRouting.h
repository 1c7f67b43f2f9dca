#pragma once
// Keys go to the form's own keyboard rules (TForm::DialogKey: Enter, Esc,
// Tab and the arrows) before the focused control sees them; only the first
// delivery counts, not Qt's propagation of an ignored key to the parents.

class QEvent;
class QObject;

// True when the form took the key, which the control then does not see.
bool RoutedToForm(QObject* watched, QEvent* event);
