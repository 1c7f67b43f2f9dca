// The yardsticks for the start-up benchmark: a minimal Qt Widgets window of
// the main window's size and caption, empty or (built with
// TUVRA_WINDOW_TEXT) showing one line of text in the default font, which
// makes Qt set up its font database before the first frame, as any window
// with text must.

#include <QApplication>
#include <QWidget>
#ifdef TUVRA_WINDOW_TEXT
#include <QLabel>
#endif

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(203, 144);
    window.setWindowTitle(QStringLiteral("Тувра v1.0."));
#ifdef TUVRA_WINDOW_TEXT
    QLabel text(QStringLiteral("Необходимое место"), &window);
    text.move(0, 8);
#endif
    window.show();
    return application.exec();
}
