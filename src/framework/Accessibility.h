#pragma once
// What a screen reader learns of our controls. Qt describes its own widgets;
// this adds the controls that draw themselves or that Qt would misdescribe:
// the form is a window named by its caption; the group box, the status line
// and the progress bar can take the focus (the arrow keys reach them); the
// status line is a status bar named by its current text (it announces each
// new one itself); the progress bar gives its position as its value.
//
// Qt tells "focusable" by the focus policy alone, and these controls keep
// Qt::NoFocus so that Qt's own focus chain (Alt with an arrow on a button,
// for one) never lands on them; its descriptions of the group box and the
// progress bar are private classes that cannot be extended, and its value
// text for the bar lacks the "%". So the three are described here whole.

// Installs the descriptions (once; later calls do nothing).
void InstallAccessibility();
