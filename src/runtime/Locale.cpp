#include "runtime/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <memory>

namespace {

char separator = '.';

struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

} // namespace

locale_t CLocale()
{
    static const LocaleHandle locale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)));
    return locale.get();
}

char DecimalSeparator() { return separator; }

void SetDecimalSeparator(char value) { separator = value; }

void ReadLocaleSettings()
{
    // "" takes the numeric locale from the environment, as setlocale would,
    // but into a private object: the global locale stays as it is.
    LocaleHandle locale(newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr)));
    if (!locale) {
        separator = '.';
        return;
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, locale.get());
    // The size text is UTF-8: a separator outside ASCII (or longer than one
    // byte) could never be matched as one character.
    if (radix != nullptr && std::strlen(radix) == 1 && static_cast<unsigned char>(radix[0]) < 0x80)
        separator = radix[0];
    else
        separator = '.';
}
