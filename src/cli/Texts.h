#pragma once
// The program's own texts in the user's language: English as written here,
// Russian from the catalogue po/ru.po for a Russian user (gettext by the
// locale on POSIX; on Windows a copy of the catalogue built into the
// program, by the user's display language).

#include <initializer_list>
#include <string>
#include <string_view>

// Binds the catalogue and takes the language: on POSIX from the
// environment (LC_ALL, LC_MESSAGES, LANG, LANGUAGE), only the messages and
// the character set, never the numbers' locale; on Windows from the
// user's display language.
void ReadMessageLocale();

// The translation of an English text; the text itself when there is none.
const char* Tr(const char* english);

// The text with %1, %2, ... replaced by the arguments in order, so that a
// translation may place them as its language needs.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments);
