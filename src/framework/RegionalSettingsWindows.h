#pragma once
// Windows tells its top-level windows of a change of the regional settings
// with WM_SETTINGCHANGE "intl"; Qt raises no event for it, so this filter
// of the native messages reads the decimal separator again.

#include <QAbstractNativeEventFilter>

class RegionalSettingsFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};
