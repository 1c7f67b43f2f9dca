// The decimal separator read from the user's locale. The test locales are
// generated into the build tree and found through LOCPATH.

#include <clocale>
#include <cstdlib>
#include <string>

#include <locale.h>

#include <gtest/gtest.h>

#include "runtime/Errors.h"
#include "runtime/Extended.h"
#include "runtime/Locale.h"

// glibc 2.36's newlocale(mask, "", ...) loses its copy of LOCPATH on every
// call (a plain C program shows it too); only this test sets LOCPATH.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\nleak:__argz_create_sep\n";
}

namespace {

bool LocaleAvailable(const char* name)
{
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return false;
    freelocale(locale);
    return true;
}

void UseLocale(const char* name)
{
    ASSERT_EQ(setenv("LC_ALL", name, 1), 0);
    ReadLocaleSettings();
}

class LocaleTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C"); }
    void TearDown() override
    {
        // Reading the separator never switches the process's own locale.
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    }
};

TEST_F(LocaleTest, RussianGivesCommaAndConversionFollowsIt)
{
    if (!LocaleAvailable("ru_RU.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 is not available (localedef failed or LOCPATH is not set)";
    UseLocale("ru_RU.UTF-8");
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(StrToFloat("5,7"), 5.7L);
    EXPECT_THROW(StrToFloat("5.7"), EConvertError);
}

TEST_F(LocaleTest, ReadsAgainAfterAChange)
{
    if (!LocaleAvailable("ru_RU.UTF-8"))
        GTEST_SKIP() << "ru_RU.UTF-8 is not available (localedef failed or LOCPATH is not set)";
    UseLocale("ru_RU.UTF-8");
    ASSERT_EQ(DecimalSeparator(), ',');
    UseLocale("C");
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(StrToFloat("5.7"), 5.7L);
}

// Where the locale gives no one-character separator, the full stop stands,
// whatever the separator was before.
struct FullStopCase {
    const char* name; // of the test
    const char* locale;
    bool generated; // made by the build; the test is skipped without it
};

class FullStopTest : public LocaleTest, public testing::WithParamInterface<FullStopCase> {};

TEST_P(FullStopTest, GivesFullStop)
{
    const FullStopCase& c = GetParam();
    if (c.generated && !LocaleAvailable(c.locale))
        GTEST_SKIP() << c.locale << " is not available (localedef failed or LOCPATH is not set)";
    SetDecimalSeparator(',');
    UseLocale(c.locale);
    EXPECT_EQ(DecimalSeparator(), '.');
}

INSTANTIATE_TEST_SUITE_P(Locales, FullStopTest,
                         testing::Values(FullStopCase{"C", "C", false},
                                         FullStopCase{"Unreadable", "xx_NOWHERE.UTF-8", false},
                                         // Pashto's separator is U+066B, two bytes in UTF-8.
                                         FullStopCase{"LongerThanOneCharacter", "ps_AF.UTF-8", true}),
                         [](const testing::TestParamInfo<FullStopCase>& info) { return std::string(info.param.name); });

} // namespace
