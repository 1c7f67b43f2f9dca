/*
 * Reads the sizes, shares and durations of the command line and raises UsageError for one it
 * cannot take. ReadAmount and ReadDuration both cut the word with SplitUnit into a number and a
 * unit; a size then goes through PowerOf and Count, a duration through SecondsPer. A size other
 * than zero must name its unit, and a unit that other tools read as a power of 1000 is refused
 * with both readings spelled out.
 */
#include "cli/Sizes.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "cli/Texts.h"
#include "runtime/Errors.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text)
{
    std::string lower;
    for (const char c : text)
        lower += Lower(c);
    return lower;
}

std::string_view Trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The letters (and a '%') that end a word, and the number before them.
struct Split {
    std::string number;
    std::string unit;
};

Split SplitUnit(std::string_view word)
{
    word = Trimmed(word);
    std::size_t at = word.size();
    // A percent sign is a unit by itself, so "5K%" leaves "5K" as the number. Otherwise the
    // trailing letters are the unit: "10 GiB" gives "10" and "GiB".
    if (at > 0 && word[at - 1] == '%')
        --at;
    else
        while (at > 0 && IsLetter(word[at - 1]))
            --at;
    return {std::string(Trimmed(word.substr(0, at))), std::string(word.substr(at))};
}

// The number with "." or "," as its mark, whatever the locale: a unit file
// must mean the same on every server. The window's text when it does not
// convert.
Extended ReadNumber(const std::string& number)
{
    try {
        // A comma anywhere in the number makes the comma its mark.
        return StrToFloat(number, number.find(',') != std::string::npos ? ',' : '.');
    } catch (const Exception& error) {
        throw UsageError(error.Message());
    }
}

// value x 1024^power, or x 1000^power, truncated as the window truncates;
// an error quotes text.
std::int64_t Count(const std::string& text, Extended value, int power, int base)
{
    try {
        if (power == 0)
            return TruncToInt64(value);
        // With power 3 the multiplier is 2^30 = 1073741824 or 1000^3 = 1000000000; 1.5 with power
        // 1 and base 1024 gives 1536.
        const Extended multiplier = base == 1024 ? std::ldexp(1.0L, 10 * power) : std::pow(1000.0L, power);
        return TruncToInt64(CheckedMultiply(value, multiplier));
    } catch (const Exception& error) {
        throw UsageError("'" + text + "': " + error.Message());
    }
}

// The power of 1024 a size word names; -1 for none, -2 for one that reads
// as a power of 1000 elsewhere.
int PowerOf(const std::string& unit)
{
    const std::string lower = Lower(unit);
    const std::string_view letters = "kmgt";
    const std::size_t letter = lower.empty() ? std::string::npos : letters.find(lower[0]);
    // The place in "kmgt" plus one: k is 1, t is 4, and 0 means that no such letter starts the
    // unit.
    const int power = letter == std::string::npos ? 0 : static_cast<int>(letter) + 1;
    // "byte" is taken in any letter case, but a lone "b" is not.
    if (lower == "byte" || unit == "B")
        return 0;
    if (power == 0)
        return -1;
    // Any letter case will do here: k, K, KiB and kib are all 1024.
    if (unit.size() == 1 || (unit.size() == 3 && lower.substr(1) == "ib"))
        return power;
    // The window's Kb, Mb, Gb; it has no Tb.
    if (unit.size() == 2 && unit[1] == 'b')
        return power < 4 ? power : -1;
    // The case of the last letter decides: Mb is 1024^2, while MB and mB are ambiguous.
    if (unit.size() == 2 && unit[1] == 'B')
        return -2;
    return -1;
}

// For 5GB the text gives 5000000000 and 5368709120 bytes, and offers 5G or 5GiB for the second and
// 5000000000B for the first.
[[noreturn]] void Ambiguous(const std::string& text, const Split& split)
{
    const Extended value = ReadNumber(split.number);
    const int power = PowerOf(split.unit.substr(0, 1));
    // Clearing this bit turns a small ASCII letter into its capital.
    const std::string letter(1, static_cast<char>(split.unit[0] & ~0x20));
    throw UsageError(Fill(Tr("'%1' is ambiguous: fallocate and truncate read %2 as %3 bytes (powers of 1000), "
                             "the window's %4 is %5 (powers of 1024); write %6 or %7 for %5 bytes, or %8B for %3"),
                          {text, split.unit, std::to_string(Count(text, value, power, 1000)),
                           letter + (power < 4 ? "b" : "iB"), std::to_string(Count(text, value, power, 1024)),
                           split.number + letter, split.number + letter + "iB",
                           std::to_string(Count(text, value, power, 1000))}));
}

constexpr const char* SizeWords = "B, K, M, G, T, KiB, MiB, GiB, TiB, Kb, Mb, Gb, Byte or %";

// --every and the like.
Extended SecondsPer(const std::string& unit)
{
    if (unit.empty() || unit == "s")
        return 1;
    if (unit == "ms")
        return 0.001L;
    if (unit == "m")
        return 60;
    if (unit == "h")
        return 3600;
    // No unit has this factor; ReadDuration takes it as unknown. Capitals end here too, so "5M" is
    // not five minutes.
    return 0;
}

// 0.001, 5, 86400: the fewest digits.
std::string SecondsText(std::chrono::nanoseconds span)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(span.count()) / 1e9);
    return text;
}

} // namespace

Amount ReadAmount(const std::string& text, bool allowZero)
{
    const Split split = SplitUnit(text);
    Amount amount;
    amount.text = text;
    if (split.unit == "%") {
        // bytes is not set for a share: ByteCountOf works it out once the whole is known.
        amount.share = true;
        amount.percent = ReadNumber(split.number);
        if (amount.percent > 100)
            throw UsageError(Fill(Tr("'%1': a share is at most 100%"), {text}));
        if (amount.percent < 0 || (amount.percent == 0 && !allowZero))
            throw UsageError(Fill(Tr("'%1': a size must be above zero"), {text}));
        return amount;
    }
    // Nothing is nothing in any unit: --keep 0.
    if (split.unit.empty() && allowZero && !split.number.empty() && ReadNumber(split.number) == 0)
        return amount;
    if (split.unit.empty())
        throw UsageError(Fill(Tr("'%1' has no unit: write one of %2 after the number"), {text, SizeWords}));
    const int power = PowerOf(split.unit);
    if (power == -2)
        Ambiguous(text, split);
    if (power < 0)
        throw UsageError(Fill(Tr("unknown unit '%1': write one of %2"), {split.unit, SizeWords}));
    amount.bytes = Count(text, ReadNumber(split.number), power, 1024);
    // Tested after the truncation, so 0.5B, which comes to 0 bytes, is refused as well unless zero
    // is allowed.
    if (amount.bytes < 0 || (amount.bytes == 0 && !allowZero))
        throw UsageError(Fill(Tr("'%1': a size must be above zero"), {text}));
    return amount;
}

std::chrono::nanoseconds ReadDuration(const std::string& option, const std::string& text,
                                      std::chrono::nanoseconds low, std::chrono::nanoseconds high)
{
    const Split split = SplitUnit(text);
    const Extended per = SecondsPer(split.unit);
    // Made before the checks, as an unknown unit, a bad number and a value out of range all get
    // this one text.
    const std::string range = Fill(Tr("%1 takes a duration from %2 s to %3 s (such as 0.5, 500ms, 2m), not '%4'"),
                                   {option, SecondsText(low), SecondsText(high), text});
    Extended value = 0;
    if (per == 0 || !TextToExtended(split.number, split.number.find(',') != std::string::npos ? ',' : '.', value))
        throw UsageError(range);
    // Whole nanoseconds first: 0.001 s is a hair under 1 ms in binary.
    const Extended nanoseconds = std::round(value * per * 1e9L);
    // Written as "not inside" so that a NaN, for which both comparisons are false, is refused too.
    // It must stand before the cast, which is undefined for a value that does not fit in 64 bits.
    // Both limits are themselves allowed.
    if (!(nanoseconds >= static_cast<Extended>(low.count()) && nanoseconds <= static_cast<Extended>(high.count())))
        throw UsageError(range);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}
