#pragma once
// Helpers shared by the window tests.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <exception>
#include <functional>
#include <vector>

#include "framework/TApplication.h"

// What an error box showed when it came up.
struct ErrorBoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
    int width = 0;                // as shown, in its own pixels
    QWidget* over = nullptr;      // the window it was shown over
    bool mouseGrabbed = false;    // a mouse grab still held while it shows
    bool handlingAnError = false; // shown from inside a catch block
};

// Watches for modal message boxes, records each and closes it with OK as a
// user would; a test that expects none checks that none was seen.
class ErrorBoxProbe : public QObject {
public:
    ErrorBoxProbe()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

    std::vector<ErrorBoxSeen> seen;
    // Runs while the box is open, before OK is pressed.
    std::function<void()> whileOpen;

private:
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        ErrorBoxSeen one;
        one.caption = box->windowTitle();
        one.text = box->text();
        one.icon = box->icon();
        one.buttons = box->standardButtons();
        one.buttonCount = static_cast<int>(box->buttons().size());
        one.width = box->width();
        one.over = box->parentWidget();
        one.mouseGrabbed = QWidget::mouseGrabber() != nullptr;
        one.handlingAnError = std::current_exception() != nullptr;
        seen.push_back(one);
        if (whileOpen)
            whileOpen();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer timer_;
};

// Records a value each time the watched widget paints, so a test sees what
// was drawn while a command ran without returning to the loop.
template <class Value>
class PaintRecorder : public QObject {
public:
    PaintRecorder(QWidget* widget, std::function<Value()> read) : widget_(widget), read_(std::move(read))
    {
        widget_->installEventFilter(this);
    }
    ~PaintRecorder() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }

    std::vector<Value> values;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint)
            values.push_back(read_());
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<Value()> read_;
};

// Runs the application's loop, doing first action (from inside the loop);
// a watchdog ends the loop after 30 seconds should the action not (a bound
// for a busy machine, not a speed), and then the answer is false. (The exit code is the program's: the process
// tests and the Windows smoke test check it.)
inline bool RunLoop(const std::function<void()>& action)
{
    bool timedOut = false;
    QTimer start, watchdog;
    start.setSingleShot(true);
    watchdog.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&action] {
        action();
        // A key click runs processEvents of its own, which on Windows takes
        // the wake-up that a quit gave the loop; a later event lets the loop
        // see the quit (it cannot make one up).
        QTimer::singleShot(0, [] {});
    });
    QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        Application->Terminate();
    });
    start.start(0);
    watchdog.start(30000);
    Application->Run();
    return !timedOut;
}

// The widget as painted on a device of the given scale factor, over
// magenta, in device pixels.
inline QImage Render(QWidget* widget, qreal scale)
{
    const QSize size(static_cast<int>(std::ceil(widget->width() * scale)),
                     static_cast<int>(std::ceil(widget->height() * scale)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    widget->render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

inline bool ShowAndActivate(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A key as the window system delivers it, to the window's focus.
inline void PressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window.windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

#define TUVRA_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                                 \
    {                                                               \
        TApplication application(argc, argv);                       \
        application.SetTitle(QStringLiteral("Тувра v.1.0"));        \
        TestClass test;                                             \
        return QTest::qExec(&test, argc, argv);                     \
    }
