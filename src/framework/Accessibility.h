#pragma once
// What a screen reader learns of our controls. Qt describes its own widgets;
// this adds the controls that draw themselves or that Qt would misdescribe:
// the form is a window named by its caption; the group box, the status line
// and the progress bar can take the focus (the arrow keys reach them); the
// status line is a status bar named by its current text, announcing each new
// one; the progress bar gives its position as its value.

class QObject;

// Installs the descriptions (once; later calls do nothing).
void InstallAccessibility();

// Tells assistive technology that the object's accessible name changed.
void AnnounceNameChange(QObject* object);
