#pragma once
// What the error box shows, and where the controls send an error that
// escapes program code.

#include <functional>
#include <string>
#include <string_view>

// WithFullStop, the rule for the box's text, lives with the errors.
#include "runtime/Errors.h"

// The application object installs its error box here; the controls below
// it call ShowErrorMessage() and so need not know it. With none installed
// the message goes to stderr.
using ErrorDisplay = std::function<void(const std::string& message)>;
void SetErrorDisplay(ErrorDisplay display);
void ShowErrorMessage(const std::string& message) noexcept;
