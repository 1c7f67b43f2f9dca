// The framework's Windows parts: the launcher's show command read from the
// start-up information (this test starts itself with each one), and the
// separator read again when Windows reports a change of the regional
// settings.

#include <QAbstractEventDispatcher>
#include <QTest>

#include <windows.h>

#include <cstring>
#include <string>

#include "QtTestSupport.h"
#include "framework/ShowCommand.h"
#include "framework/TForm.h"
#include "runtime/Locale.h"

namespace {

constexpr const char* PrintShowCommand = "--print-show-command";

// Starts this program again with the start-up information given; returns
// its exit code, the show command it read.
int ShowCommandOfChild(bool useShowWindow, WORD showWindow)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --print-show-command";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (useShowWindow) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = showWindow;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -static_cast<int>(GetLastError());
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code))
        code = static_cast<DWORD>(-1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

// Delivers a message as Qt's windows and its event loop do, to every
// native event filter; true when a filter kept it from Qt.
bool DeliverNative(UINT message, const wchar_t* area)
{
    MSG msg = {};
    msg.message = message;
    msg.lParam = reinterpret_cast<LPARAM>(area);
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &msg,
                                                                   &result);
}

std::wstring UserDecimal()
{
    wchar_t text[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
    return text;
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT

    std::wstring savedDecimal;

private slots:
    void showCommand_data()
    {
        QTest::addColumn<bool>("useShowWindow");
        QTest::addColumn<int>("showWindow");
        QTest::addColumn<int>("command");
        QTest::newRow("none") << false << 0 << int(ShowCommand::Normal);
        QTest::newRow("SW_SHOWNORMAL") << true << SW_SHOWNORMAL << int(ShowCommand::Normal);
        QTest::newRow("SW_SHOWDEFAULT") << true << SW_SHOWDEFAULT << int(ShowCommand::Normal);
        QTest::newRow("SW_SHOWMAXIMIZED") << true << SW_SHOWMAXIMIZED << int(ShowCommand::Maximized);
        QTest::newRow("SW_SHOWMINNOACTIVE") << true << SW_SHOWMINNOACTIVE << int(ShowCommand::MinimizedNoActivate);
        // A plain minimised request starts normally.
        QTest::newRow("SW_SHOWMINIMIZED") << true << SW_SHOWMINIMIZED << int(ShowCommand::Normal);
        QTest::newRow("SW_MINIMIZE") << true << SW_MINIMIZE << int(ShowCommand::Normal);
    }
    void showCommand()
    {
        QFETCH(bool, useShowWindow);
        QFETCH(int, showWindow);
        QFETCH(int, command);
        QCOMPARE(ShowCommandOfChild(useShowWindow, static_cast<WORD>(showWindow)), command);
    }

    void initTestCase() { savedDecimal = UserDecimal(); }
    void cleanupTestCase()
    {
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, savedDecimal.c_str());
        ReadLocaleSettings();
    }

    void regionalSettingsChangeRereadsTheSeparator()
    {
        QVERIFY(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L";"));
        SetDecimalSeparator('#');
        DeliverNative(WM_SETTINGCHANGE, L"intl");
        QCOMPARE(DecimalSeparator(), ';');
    }

    // Qt follows setting changes itself (fonts, colours, the theme), so
    // each one goes on to Qt; and Windows sends WM_SETTINGCHANGE with no
    // area too, which must not bring the program down.
    void settingChangesGoOnToQt_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("area"); // empty: none
        QTest::newRow("regional settings") << int(WM_SETTINGCHANGE) << QStringLiteral("intl");
        QTest::newRow("the environment") << int(WM_SETTINGCHANGE) << QStringLiteral("Environment");
        QTest::newRow("the theme") << int(WM_SETTINGCHANGE) << QStringLiteral("ImmersiveColorSet");
        QTest::newRow("no area") << int(WM_SETTINGCHANGE) << QString();
        QTest::newRow("the clock") << int(WM_TIMECHANGE) << QString();
    }
    void settingChangesGoOnToQt()
    {
        QFETCH(int, message);
        QFETCH(QString, area);
        const std::wstring text = area.toStdWString();
        QVERIFY(!DeliverNative(static_cast<UINT>(message), area.isEmpty() ? nullptr : text.c_str()));
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], PrintShowCommand) == 0)
        return int(LauncherShowCommand());
    TApplication application(argc, argv);
    WindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "windows_test.moc"
