// The error display: the full-stop rule, and the box that shows an error
// escaping a handler, after which the form takes input again.

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "QtTestSupport.h"
#include "TestForm.h"
#include "framework/ErrorDisplay.h"
#include "runtime/Errors.h"

using namespace std::string_literals;

using Raise = std::function<void()>;
// QTest keeps table values as meta-types; without this, box_data() could have no column of Raise.
Q_DECLARE_METATYPE(Raise)
using CloseRequest = std::function<void(TForm&)>;
Q_DECLARE_METATYPE(CloseRequest)

// A form whose Release button raises the given error the first time only.
class RaisingForm : public TestForm {
public:
    RaisingForm() { Release->SetOnClick(this, &RaisingForm::ReleaseClick); }

    // The click is recorded before anything is raised, so form.clicks also holds a click whose
    // handler was abandoned.
    void ReleaseClick(TObject* Sender)
    {
        Record(Sender);
        if (raise) {
            // The call below leaves by its exception, so raise must be emptied first, or the next
            // click would raise again. A moved-from std::function may still hold something, hence
            // the explicit nullptr.
            auto once = std::move(raise);
            raise = nullptr;
            once();
        }
        finished = true;
    }

    Raise raise;
    bool finished = false;
};

// QTest runs a slot such as box() once for each row that its partner box_data() has put into the
// table.
class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fit one rule: a full stop is added when the last byte is greater than '.' (0x2E).
    // So '/' (0x2F), ':' and ']' get one, while '-' (0x2D), ',' and '!' do not, nor does '.'
    // itself.
    void fullStop_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        auto row = [](const char* name, const char* message, const char* shown) {
            QTest::newRow(name) << QByteArray(message) << QByteArray(shown);
        };
        row("letter", "Disk full", "Disk full.");
        row("digit", "I/O error 32", "I/O error 32.");
        row("colon", "Reason:", "Reason:.");
        row("semicolon", "a;", "a;.");
        row("question mark", "Why?", "Why?.");
        row("greater than", "a>", "a>.");
        row("closing square bracket", "[a]", "[a].");
        // In UTF-8 the last letter ends in the byte 0xBE. Taken as a signed char it would be
        // negative and so below '.'; the row holds the comparison to unsigned values.
        row("Cyrillic letter", "Готово", "Готово.");
        row("full stop", "Done.", "Done.");
        row("exclamation mark", "Место зарезервировано!", "Место зарезервировано!");
        row("closing quote", "'' is not 'x'", "'' is not 'x'");
        row("closing double quote", "\"x\"", "\"x\"");
        row("closing bracket", "(a)", "(a)");
        row("comma", "a,", "a,");
        row("hyphen", "a-", "a-");
        row("space", "a ", "a ");
        row("per cent", "50%", "50%");
        row("slash, just above the full stop", "a/", "a/.");
        // There is no last byte to look at, and the result must stay empty rather than become a
        // lone full stop.
        row("empty", "", "");
    }
    void fullStop()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(WithFullStop(message.toStdString())), shown);
    }

    void box_data()
    {
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<QString>("text");
        QTest::newRow("conversion error on an empty text")
            << Raise([] { throw EConvertError("'' is not a valid floating point value"); })
            << "'' is not a valid floating point value.";
        QTest::newRow("I/O code 32") << Raise([] { throw EInOutError(32); }) << "I/O error 32.";
        QTest::newRow("Disk full") << Raise([] { throw EInOutError(101); }) << "Disk full.";
        // An octal escape takes at most three digits, so \000 is the NUL and the 2 after it an
        // ordinary character. The s suffix keeps the whole length; a plain literal would end at
        // the NUL.
        QTest::newRow("a NUL in the quoted text")
            << Raise([] { throw EConvertError("'1\0002' is not a valid floating point value"s); })
            << QString::fromStdString("'1\0002' is not a valid floating point value."s);
        QTest::newRow("a standard exception") << Raise([] { throw std::runtime_error("bad_thing"); })
                                             << "bad_thing.";
        QTest::newRow("not an exception class") << Raise([] { throw 42; }) << "Unknown error.";
    }
    void box()
    {
        QFETCH(Raise, raise);
        QFETCH(QString, text);
        RaisingForm form;
        QVERIFY(ShowAndActivate(form));
        form.Release->setFocus(Qt::MouseFocusReason);
        // The handler fails while it holds the mouse grab. A grab left in place would keep clicks
        // from the box's button, so mouseGrabbed is checked below.
        form.raise = [&form, raise] {
            form.Edit->grabMouse();
            raise();
        };
        // The probe has to exist before the click, as the box opens and goes within it: the record
        // is compared right afterwards without waiting.
        ErrorBoxProbe probe;

        QTest::mouseClick(form.Release, Qt::LeftButton);

        QCOMPARE(probe.seen.size(), size_t{1});
        const ErrorBoxSeen& box = probe.seen.front();
        QCOMPARE(box.caption, QStringLiteral("Тувра v.1.0"));
        QCOMPARE(box.text, text);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.buttonCount, 1);
        QCOMPARE(box.over, &form);
        // Whatever the message, the title bar has room for the caption in
        // the title font (taken bold, as most desktops draw it) beside an
        // icon and three buttons, each a square of a title bar's height.
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const int square = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // With a title bar 24 pixels high, the four squares add 96 pixels to the caption's width.
        const int needed = QFontMetrics(titleFont).horizontalAdvance(box.caption) + 4 * square;
        QVERIFY2(box.width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(box.width).arg(needed)));
        QVERIFY(!box.mouseGrabbed);
        QVERIFY(!box.handlingAnError);
        // The rest of the handler was abandoned.
        QVERIFY(!form.finished);

        // The form is active again with the focus where it was, and the next
        // command runs at once.
        QTRY_VERIFY(form.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), form.Release);
        // Enter clicks the focused Release again. raise is empty by now, so the handler runs to
        // its end: a second record, finished set, and still the one box.
        PressKey(form, Qt::Key_Return);
        QCOMPARE(form.clicks, QStringList({"Release", "Release"}));
        QVERIFY(form.finished);
        QCOMPARE(probe.seen.size(), size_t{1});
    }

    // Here the error comes from the keyboard: Enter in the edit clicks the default button Create,
    // so the focus to be restored is the edit's and not the clicked button's.
    void focusBackOnTheEditAfterEnter()
    {
        RaisingForm form;
        form.Create->SetOnClick(&form, &RaisingForm::ReleaseClick);
        form.raise = [] { throw EInOutError(5); };
        QVERIFY(ShowAndActivate(form));
        QTRY_COMPARE(QApplication::focusWidget(), form.Edit);
        ErrorBoxProbe probe;

        PressKey(form, Qt::Key_Return);

        QCOMPARE(probe.seen.size(), size_t{1});
        QCOMPARE(probe.seen.front().text, QStringLiteral("File access denied."));
        QTRY_VERIFY(form.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), form.Edit);
    }

    // While the box is open the form is disabled: a close request to it does
    // nothing, whichever way it comes; after the box it closes as usual.
    void closeRequestWhileTheBoxIsOpen_data()
    {
        QTest::addColumn<CloseRequest>("request");
        // Wayland's compositor close reaches the form this way.
        QTest::newRow("the native window's close")
            << CloseRequest([](TForm& form) { form.windowHandle()->close(); });
        QTest::newRow("the widget's close") << CloseRequest([](TForm& form) { form.close(); });
    }
    // The same request is made during the box and again after it. The second one closes the form,
    // which shows that the first was held back by the box and was not simply without effect.
    void closeRequestWhileTheBoxIsOpen()
    {
        QFETCH(CloseRequest, request);
        RaisingForm form;
        form.raise = [] { throw EInOutError(5); };
        QVERIFY(ShowAndActivate(form));
        int closed = 0;
        connect(&form, &TForm::Closed, this, [&closed] { ++closed; });
        ErrorBoxProbe probe;
        // Starts as false so that the test fails if whileOpen is never called.
        bool visibleAfterRequest = false;
        // Only stores what it sees: a QVERIFY in here would leave just the lambda, and the test
        // would go on.
        probe.whileOpen = [&] {
            request(form);
            visibleAfterRequest = form.isVisible();
        };

        QTest::mouseClick(form.Release, Qt::LeftButton);

        QCOMPARE(probe.seen.size(), size_t{1});
        QVERIFY(visibleAfterRequest);
        QCOMPARE(closed, 0);
        QTRY_VERIFY(form.isActiveWindow());
        request(form);
        QVERIFY(!form.isVisible());
        QCOMPARE(closed, 1);
    }
};

TUVRA_TEST_MAIN(ErrorDisplayTest)
#include "error_display_test.moc"
