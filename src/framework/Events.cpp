#include "framework/Events.h"

#include <QApplication>
#include <QWidget>

#include <exception>

#include "runtime/Errors.h"

std::string CurrentExceptionMessage() noexcept
{
    try {
        try {
            throw;
        } catch (const Exception& error) {
            return error.Message(); // the whole text, also past a NUL in a quoted field
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "Unknown error";
        }
    } catch (...) {
        // Copying the text failed; this one fits in the string itself.
        return "Out of memory";
    }
}

bool HeldOffByModalBox(const TObject* sender)
{
    const QWidget* modal = QApplication::activeModalWidget();
    const auto* control = qobject_cast<const QWidget*>(sender);
    return modal != nullptr && control != nullptr && control->window() != modal;
}
