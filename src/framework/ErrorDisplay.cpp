/*
 * Keeps one replaceable error callback and falls back to stderr when it is empty or throws.
 */
#include "framework/ErrorDisplay.h"

#include <cstdio>
#include <utility>

namespace {

ErrorDisplay& Installed()
{
    // Built on first use, so it is ready even during static initialization elsewhere.
    static ErrorDisplay display;
    return display;
}

} // namespace

void SetErrorDisplay(ErrorDisplay display)
{
    Installed() = std::move(display);
}

void ShowErrorMessage(const std::string& message) noexcept
{
    try {
        if (const ErrorDisplay& display = Installed())
            display(message);
        else
            std::fprintf(stderr, "tuvra: %s\n", message.c_str());
    } catch (...) {
        // Nothing is left to show it with.
        std::fprintf(stderr, "tuvra: %s\n", message.c_str());
    }
}
