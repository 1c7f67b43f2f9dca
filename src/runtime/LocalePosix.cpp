#include "runtime/Locale.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace {

struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

// The C locale, loaded once; its decimal separator is always '.'.
locale_t CLocale()
{
    static const LocaleHandle locale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)));
    return locale.get();
}

} // namespace

long double StrToLongDoubleC(const char* text, char** end)
{
    return strtold_l(text, end, CLocale());
}

void ReadLocaleSettings()
{
    // "" takes the numeric locale from the environment (LC_ALL, LC_NUMERIC,
    // LANG), as setlocale would, but into a private object: the global
    // locale stays as it is.
    LocaleHandle locale(newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr)));
    if (!locale) {
        SetDecimalSeparator('.');
        return;
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, locale.get());
    // The size text is UTF-8: a separator outside ASCII (or longer than one
    // byte) could never be matched as one character.
    if (radix != nullptr && std::strlen(radix) == 1 && static_cast<unsigned char>(radix[0]) < 0x80)
        SetDecimalSeparator(radix[0]);
    else
        SetDecimalSeparator('.');
}
