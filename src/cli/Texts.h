#pragma once
// The program's own texts in the user's language: English as written here,
// Russian from the catalogue po/ru.po under a Russian locale (gettext on
// POSIX; the English texts on Windows).

#include <initializer_list>
#include <string>
#include <string_view>

// Binds the catalogue and takes the language from the environment
// (LC_ALL, LC_MESSAGES, LANG, LANGUAGE); only the messages and the
// character set, never the numbers' locale.
void ReadMessageLocale();

// The translation of an English text; the text itself when there is none.
const char* Tr(const char* english);

// The text with %1, %2, ... replaced by the arguments in order, so that a
// translation may place them as its language needs.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments);
