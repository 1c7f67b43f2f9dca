#pragma once
// What the Windows back end of FileOfByte shows beyond the shared interface.

#include <string>

// The I/O code for a Windows error code: Windows' own codes are the I/O
// codes (2, 3, 5, 32, 112, ...), so each passes as it is.
int IOCodeFromWinError(unsigned long error);

// A UTF-8 name in UTF-16; false when the UTF-8 text is not valid.
bool Widen(const std::string& text, std::wstring& wide);
