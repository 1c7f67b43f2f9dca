#include "cli/Arguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string_view>

#include "cli/Service.h"
#include "engine/Reserve.h"
#include "runtime/Extended.h"

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trimmed(std::string_view text)
{
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && space(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The unit code for a unit's name in any letter case; NoUnit for none.
std::int32_t UnitNamed(std::string_view name)
{
    const std::string lower = Lower(name);
    if (lower == "byte")
        return engine::Byte;
    if (lower == "kb")
        return engine::Kb;
    if (lower == "mb")
        return engine::Mb;
    if (lower == "gb")
        return engine::Gb;
    return engine::NoUnit;
}

std::chrono::nanoseconds ReadSeconds(const std::string& text)
{
    Extended seconds = 0;
    // Seconds are no amount of the window's: always with a '.'.
    if (!TextToExtended(text, '.', seconds) || !(seconds >= 0.001L) || seconds > 86400)
        throw UsageError("--every takes seconds from 0.001 to 86400, not '" + text + "'");
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9L)));
}

class Words {
public:
    explicit Words(const std::vector<std::string>& args) : args_(args) {}
    bool Done() const { return at_ == args_.size(); }
    const std::string& Peek() const { return args_[at_]; }
    std::string Take() { return args_[at_++]; }
    // The value after an option.
    std::string ValueOf(const std::string& option)
    {
        if (Done())
            throw UsageError(option + " needs a value");
        return Take();
    }
    // An amount in one word or, when the next word is a unit alone, two.
    Amount AmountOf(const std::string& what)
    {
        if (Done())
            throw UsageError(what + " needs an amount and a unit");
        std::string text = Take();
        if (!Done() && (UnitNamed(Trimmed(Peek())) != 0 || Trimmed(Peek()) == "%")) {
            text += ' ';
            text += Take();
        }
        return ReadAmount(text);
    }

private:
    const std::vector<std::string>& args_;
    std::size_t at_ = 0;
};

void ReadGuardOptions(Words& words, Command& command)
{
    bool below = false, size = false;
    while (!words.Done()) {
        const std::string option = words.Take();
        if (option == "--below") {
            command.mark = words.AmountOf(option);
            below = true;
        } else if (option == "--size") {
            command.size = words.AmountOf(option);
            size = true;
        } else if (option == "--every") {
            command.every = ReadSeconds(words.ValueOf(option));
        } else {
            throw UsageError("unknown word '" + option + "'");
        }
    }
    if (!below || !size)
        throw UsageError("guard needs --below MARK and --size SIZE");
}

} // namespace

Amount ReadAmount(const std::string& text)
{
    const std::string_view whole = Trimmed(text);
    Amount amount;
    if (!whole.empty() && whole.back() == '%') {
        amount.share = true;
        amount.number = std::string(Trimmed(whole.substr(0, whole.size() - 1)));
        return amount;
    }
    // A unit's name at the end, in any case; else whatever letters end it
    // name a unit there is not.
    const std::string lower = Lower(whole);
    for (const char* name : {"byte", "gb", "mb", "kb"}) {
        if (lower.ends_with(name)) {
            const std::size_t split = whole.size() - std::string_view(name).size();
            amount.unit = UnitNamed(whole.substr(split));
            amount.number = std::string(Trimmed(whole.substr(0, split)));
            return amount;
        }
    }
    const auto letters = std::find_if(whole.rbegin(), whole.rend(),
                                      [](unsigned char c) { return std::isalpha(c) == 0; });
    const std::string_view unit = whole.substr(static_cast<std::size_t>(std::distance(letters, whole.rend())));
    if (unit.empty())
        throw UsageError("'" + text + "' has no unit: write Gb, Mb, Kb, Byte or % after the amount");
    throw UsageError("unknown unit '" + std::string(unit) + "': write Gb, Mb, Kb, Byte or %");
}

Command ReadCommand(const std::vector<std::string>& args)
{
    Words words(args);
    Command command;
    while (!words.Done() && words.Peek() == "-C")
        command.folder = words.ValueOf(words.Take());
    if (words.Done())
        throw UsageError("no command given");
    const std::string verb = words.Take();
    if (verb == "--help" || verb == "-h" || verb == "help") {
        command.kind = Command::Kind::Help;
    } else if (verb == "--version") {
        command.kind = Command::Kind::Version;
    } else if (verb == "create") {
        command.kind = Command::Kind::Create;
        command.size = words.AmountOf("create");
    } else if (verb == "release") {
        command.kind = Command::Kind::Release;
    } else if (verb == "status") {
        command.kind = Command::Kind::Status;
        if (!words.Done() && words.Peek() == "--json") {
            words.Take();
            command.json = true;
        }
    } else if (verb == "guard") {
        command.kind = Command::Kind::Guard;
        ReadGuardOptions(words, command);
    } else if (verb == "service") {
        std::vector<std::string> rest;
        while (!words.Done())
            rest.push_back(words.Take());
        ReadServiceCommand(rest, command);
    } else {
        throw UsageError("unknown command '" + verb + "'");
    }
    if (!words.Done())
        throw UsageError("unknown word '" + words.Peek() + "'");
    return command;
}
