#pragma once
// Windows tells its top-level windows of the session's end with
// WM_ENDSESSION; this filter of the native messages passes it on, so the
// application can end an operation under way before Qt's own quit.

#include <QAbstractNativeEventFilter>

#include <functional>
#include <utility>

class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> onEnd_;
};
