#pragma once
// Another client (xdotool windowclose, XDestroyWindow) can destroy the main
// window under Qt; without this filter of X11's events the program would
// run on with no window. Such a destruction is a termination request.

#include <QAbstractNativeEventFilter>

class TApplication;

class X11DestroyFilter : public QAbstractNativeEventFilter {
public:
    explicit X11DestroyFilter(TApplication& application) : application_(application) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    TApplication& application_;
};
