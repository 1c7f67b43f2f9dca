// The decimal separator read from the user's regional settings on Windows
// (GetLocaleInfoEx), and conversion that keeps to '.' inside whatever the
// setting. The test changes the user's setting and puts it back.

#include <windows.h>

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Errors.h"
#include "runtime/Extended.h"
#include "runtime/Locale.h"

namespace {

std::wstring UserSetting(LCTYPE type)
{
    wchar_t text[LOCALE_NAME_MAX_LENGTH] = {};
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, LOCALE_NAME_MAX_LENGTH);
    return text;
}

class LocaleWindowsTest : public testing::Test {
protected:
    void SetUp() override { saved_ = UserSetting(LOCALE_SDECIMAL); }
    void TearDown() override
    {
        EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_.c_str()));
        // Reading the separator never switches the CRT's own locale.
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }

    static void UseSeparator(const wchar_t* separator)
    {
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator)) << GetLastError();
        ReadLocaleSettings();
    }

    std::wstring saved_;
};

TEST_F(LocaleWindowsTest, RussianSettingsGiveComma)
{
    if (UserSetting(LOCALE_SNAME) != L"ru-RU")
        GTEST_SKIP() << "the user's locale is not ru-RU (under Wine, LC_ALL=ru_RU.UTF-8 gives it)";
    ReadLocaleSettings();
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(StrToFloat("5,7"), 5.7L);
    EXPECT_THROW(StrToFloat("5.7"), EConvertError);
}

TEST_F(LocaleWindowsTest, ReadsTheSettingAgainAfterAChange)
{
    UseSeparator(L";");
    EXPECT_EQ(DecimalSeparator(), ';');
    EXPECT_EQ(StrToFloat("5;7"), 5.7L);
    UseSeparator(L".");
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(StrToFloat("5.7"), 5.7L);
}

TEST_F(LocaleWindowsTest, SeparatorThatIsNotOneAsciiCharacterGivesFullStop)
{
    for (const wchar_t* separator : {L"\u066B", L",,"}) {
        SetDecimalSeparator(',');
        UseSeparator(separator);
        EXPECT_EQ(DecimalSeparator(), '.');
    }
}

} // namespace
