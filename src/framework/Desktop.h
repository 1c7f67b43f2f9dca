#pragma once
// What makes the program at home on the user's desktop: Qt's own texts in
// the user's language and the descriptions of our controls for assistive
// technology.

class QApplication;

void AdaptToDesktop(QApplication& application);
