#pragma once
// What the error box shows, and where the controls send an error that
// escapes program code.

#include <functional>
#include <string>
#include <string_view>

// Appends "." when the text is not empty and its last byte, compared as
// unsigned, is greater than '.': "Disk full" gets one, "Готово!" and
// "50%" do not. Works on the bytes, so any UTF-8 letter at the end counts.
std::string WithFullStop(std::string_view message);

// The application object installs its error box here; the controls below
// it call ShowErrorMessage() and so need not know it. With none installed
// the message goes to stderr.
using ErrorDisplay = std::function<void(const std::string& message)>;
void SetErrorDisplay(ErrorDisplay display);
void ShowErrorMessage(const std::string& message) noexcept;
