#include "framework/Events.h"

#include "framework/TApplication.h"
#include "runtime/Errors.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

void Show(const std::string& message)
{
    if (Application != nullptr)
        Application->ShowException(message);
    else
        std::fprintf(stderr, "tuvra: %s\n", message.c_str());
}

} // namespace

void ShowCurrentException() noexcept
{
    try {
        throw;
    } catch (const Exception& error) {
        Show(error.Message()); // the whole text, also past a NUL in a quoted field
    } catch (const std::exception& error) {
        Show(error.what());
    } catch (...) {
        Show("Unknown error");
    }
}
