#include "cli/Arguments.h"

#include <getopt.h>

#include <cmath>
#include <iterator>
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
    const int power = letter == std::string::npos ? 0 : static_cast<int>(letter) + 1;
    if (lower == "byte" || unit == "B")
        return 0;
    if (power == 0)
        return -1;
    if (unit.size() == 1 || (unit.size() == 3 && lower.substr(1) == "ib"))
        return power;
    // The window's Kb, Mb, Gb; it has no Tb.
    if (unit.size() == 2 && unit[1] == 'b')
        return power < 4 ? power : -1;
    if (unit.size() == 2 && unit[1] == 'B')
        return -2;
    return -1;
}

[[noreturn]] void Ambiguous(const std::string& text, const Split& split)
{
    const Extended value = ReadNumber(split.number);
    const int power = PowerOf(split.unit.substr(0, 1));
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
    return 0;
}

} // namespace

Amount ReadAmount(const std::string& text, bool allowZero)
{
    const Split split = SplitUnit(text);
    Amount amount;
    amount.text = text;
    if (split.unit == "%") {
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
    if (amount.bytes < 0 || (amount.bytes == 0 && !allowZero))
        throw UsageError(Fill(Tr("'%1': a size must be above zero"), {text}));
    return amount;
}

std::chrono::nanoseconds ReadDuration(const std::string& option, const std::string& text,
                                      std::chrono::nanoseconds low, std::chrono::nanoseconds high)
{
    const Split split = SplitUnit(text);
    const Extended per = SecondsPer(split.unit);
    const auto seconds = [](std::chrono::nanoseconds span) { return static_cast<Extended>(span.count()) / 1e9L; };
    const std::string range = Fill(Tr("%1 takes a duration from %2 s to %3 s (such as 0.5, 500ms, 2m), not '%4'"),
                                   {option, std::to_string(seconds(low)).substr(0, 5),
                                    std::to_string(static_cast<long long>(seconds(high))), text});
    Extended value = 0;
    if (per == 0 || !TextToExtended(split.number, split.number.find(',') != std::string::npos ? ',' : '.', value))
        throw UsageError(range);
    // Whole nanoseconds first: 0.001 s is a hair under 1 ms in binary.
    const Extended nanoseconds = std::round(value * per * 1e9L);
    if (!(nanoseconds >= static_cast<Extended>(low.count()) && nanoseconds <= static_cast<Extended>(high.count())))
        throw UsageError(range);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

namespace {

enum Option {
    Folder = 'C',
    Help = 'h',
    Version = 'V',
    Json = 256,
    Metrics,
    Below,
    Size,
    Keep,
    Every,
    Settle,
    Exec,
    Negative, // not an option: a word that looks like one, -5Gb
};

// Every option of every command, read in one pass; which command may have
// which is checked after. --metrics is a flag of status and takes FILE in
// the guard.
std::vector<option> OptionTable(bool metricsTakesFile)
{
    return {
        {"directory", required_argument, nullptr, Folder},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {"json", no_argument, nullptr, Json},
        {"metrics", metricsTakesFile ? required_argument : no_argument, nullptr, Metrics},
        {"below", required_argument, nullptr, Below},
        {"size", required_argument, nullptr, Size},
        {"keep", required_argument, nullptr, Keep},
        {"every", required_argument, nullptr, Every},
        {"settle", required_argument, nullptr, Settle},
        {"exec", required_argument, nullptr, Exec},
        {nullptr, 0, nullptr, 0},
    };
}

// "-" returns each word that is no option in its place, ":" tells a
// missing value from an unknown option; getopt prints nothing itself.
constexpr const char* ShortOptions = "-:C:hV";

class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& args)
    {
        storage_.emplace_back("tuvra-cli");
        storage_.insert(storage_.end(), args.begin(), args.end());
        for (std::string& arg : storage_)
            argv_.push_back(arg.data());
        argv_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(storage_.size()); }
    char** Argv() { return argv_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

// A word such as -5Gb reads as options to getopt; it is a size below zero.
bool LooksNegative(const std::string& word)
{
    return word.size() > 1 && word[0] == '-' && ((word[1] >= '0' && word[1] <= '9') || word[1] == '.' || word[1] == ',');
}

struct Read {
    int option;
    std::string value; // the value, or for an error the word
};

// One pass of getopt_long over the words, with the words that are no
// options as option 1 in their order (those after "--" too), and '?' or ':'
// for a word it cannot read.
std::vector<Read> Pass(const std::vector<std::string>& args, bool metricsTakesFile)
{
    Arguments arguments(args);
    const std::vector<option> table = OptionTable(metricsTakesFile);
    std::vector<Read> reads;
    optind = 0; // reinitialise getopt's state for this pass
    opterr = 0;
    for (;;) {
        const int word = optind == 0 ? 1 : optind;
        const int option = getopt_long(arguments.Count(), arguments.Argv(), ShortOptions, table.data(), nullptr);
        if (option == -1)
            break;
        if (option == '?' || option == ':') {
            // The word getopt stopped at: a long option moves past it, a
            // short one may not yet.
            const int at = optind > word ? optind - 1 : word;
            std::string text = at < arguments.Count() ? arguments.Argv()[at] : "";
            if (LooksNegative(text))
                reads.push_back({Negative, text});
            else if (optopt != 0 && !text.starts_with("--"))
                reads.push_back({option, std::string("-") + static_cast<char>(optopt)});
            else
                reads.push_back({option, text});
        } else {
            reads.push_back({option, optarg != nullptr ? optarg : ""});
        }
    }
    for (int at = optind; at < arguments.Count(); ++at)
        reads.push_back({1, arguments.Argv()[at]});
    return reads;
}

Command::Kind KindNamed(const std::string& word)
{
    if (word == "create")
        return Command::Kind::Create;
    if (word == "release")
        return Command::Kind::Release;
    if (word == "status")
        return Command::Kind::Status;
    if (word == "guard")
        return Command::Kind::Guard;
    throw UsageError(Fill(Tr("unknown command '%1'"), {word}));
}

const char* NameOf(Command::Kind kind)
{
    switch (kind) {
    case Command::Kind::Create: return "create";
    case Command::Kind::Release: return "release";
    case Command::Kind::Status: return "status";
    case Command::Kind::Guard: return "guard";
    default: return "";
    }
}

bool Belongs(int option, Command::Kind kind)
{
    switch (option) {
    case Json: return kind == Command::Kind::Status;
    case Metrics: return kind == Command::Kind::Status || kind == Command::Kind::Guard;
    case Below:
    case Size:
    case Keep:
    case Every:
    case Settle:
    case Exec: return kind == Command::Kind::Guard;
    default: return true;
    }
}

const char* LongName(int option)
{
    for (const ::option& entry : OptionTable(false))
        if (entry.val == option)
            return entry.name;
    return "";
}

// "--json=yes": an option that takes no value, given one.
bool IsFlagWithValue(const std::string& word)
{
    const std::size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string::npos)
        return false;
    const std::string name = word.substr(2, equals - 2);
    for (const ::option& entry : OptionTable(false))
        if (entry.name != nullptr && name == entry.name)
            return entry.has_arg == no_argument;
    return false;
}

// The command's own option with its value.
void Take(Command& command, int option, const std::string& value)
{
    const std::string name = std::string("--") + LongName(option);
    switch (option) {
    case Json: command.json = true; break;
    case Metrics:
        command.metrics = true;
        command.metricsFile = value;
        break;
    case Below: command.mark = ReadAmount(value); break;
    case Size: command.size = ReadAmount(value); break;
    case Keep: command.keep = ReadAmount(value, true); break;
    case Every:
        command.every = ReadDuration(name, value, std::chrono::milliseconds(1), std::chrono::hours(24));
        break;
    case Settle: command.settle = ReadDuration(name, value, std::chrono::seconds(0), std::chrono::hours(24)); break;
    case Exec: command.exec = value; break;
    }
}

// Rez.rez of a count under ten is empty: ten chunks of a tenth each.
void RefuseEmptyReserve(const Amount& amount)
{
    if (!amount.share && amount.bytes < 10)
        throw UsageError(Fill(Tr("'%1' is %2 bytes: Rez.rez holds ten chunks of a tenth of the size, so under 10 "
                                 "bytes it would be empty"),
                              {amount.text, std::to_string(amount.bytes)}));
}

void CheckWords(Command& command, const std::vector<std::string>& words, bool mark, bool size)
{
    if (command.kind == Command::Kind::Create) {
        // "5G" or "5 G".
        if (words.empty())
            throw UsageError(Tr("create needs a size, such as 5G"));
        if (words.size() > 2)
            throw UsageError(Fill(Tr("unexpected word '%1'"), {words[2]}));
        command.size = ReadAmount(words.size() == 2 ? words[0] + " " + words[1] : words[0]);
        RefuseEmptyReserve(command.size);
        return;
    }
    if (!words.empty())
        throw UsageError(Fill(Tr("unexpected word '%1'"), {words[0]}));
    if (command.kind == Command::Kind::Status && command.json && command.metrics)
        throw UsageError(Tr("status takes --json or --metrics, not both"));
    if (command.kind == Command::Kind::Guard) {
        if (!mark || !size)
            throw UsageError(Tr("guard needs --below MARK and --size SIZE"));
        RefuseEmptyReserve(command.size);
    }
}

} // namespace

Command ReadCommand(const std::vector<std::string>& args)
{
    // The first pass finds the command, which decides how --metrics reads.
    std::string verb;
    for (const Read& read : Pass(args, false))
        if (read.option == 1) {
            verb = read.value;
            break;
        }

    Command command;
    std::vector<Read> options;
    std::vector<std::string> words;
    bool help = false, version = false;
    std::string error; // the first word that cannot be read; help goes first
    for (const Read& read : Pass(args, verb == "guard")) {
        if (read.option == Help)
            help = true;
        else if (read.option == Version)
            version = true;
        else if (read.option == 1)
            words.push_back(read.value);
        else if (!error.empty())
            continue;
        else if (read.option == Negative)
            error = Fill(Tr("'%1': a size must be above zero"), {read.value});
        else if ((read.option == '?' || read.option == ':') && IsFlagWithValue(read.value))
            // A flag given a value; getopt_long's kinds tell it apart
            // differently (glibc '?', BSD ':').
            error = Fill(Tr("option '%1' takes no value"), {read.value.substr(0, read.value.find('='))});
        else if (read.option == '?')
            error = Fill(Tr("unrecognized option '%1'"), {read.value});
        else if (read.option == ':')
            error = Fill(Tr("option '%1' needs a value"), {read.value});
        else if (read.option == Folder && read.value.empty())
            error = Tr("-C needs a folder, not an empty name");
        else
            options.push_back(read);
    }
    if (help) {
        command.kind = Command::Kind::Help;
        if (!words.empty()) {
            try {
                command.helpOf = KindNamed(words.front());
            } catch (const UsageError&) {
                // The whole help for a word that is no command.
            }
        }
        return command;
    }
    if (version) {
        command.kind = Command::Kind::Version;
        return command;
    }
    if (!error.empty())
        throw UsageError(error);
    if (words.empty())
        throw UsageError(Tr("no command given"));
    command.kind = KindNamed(words.front());
    words.erase(words.begin());
    bool mark = false, size = false;
    for (const Read& read : options) {
        if (read.option == Folder) {
            command.folder = read.value;
            continue;
        }
        if (!Belongs(read.option, command.kind))
            throw UsageError(Fill(Tr("%1 has no option '--%2'"), {NameOf(command.kind), LongName(read.option)}));
        mark = mark || read.option == Below;
        size = size || read.option == Size;
        Take(command, read.option, read.value);
    }
    CheckWords(command, words, mark, size);
    return command;
}

std::string HelpText(Command::Kind of)
{
    switch (of) {
    case Command::Kind::Create:
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] create SIZE\n"
                  "\n"
                  "Writes Rez.rez of SIZE in bytes of value 2, in ten chunks of a tenth of the\n"
                  "size each (up to nine bytes are left out), overwriting an earlier one. A\n"
                  "size that does not fit into the space available plus what Rez.rez holds\n"
                  "is refused before anything is written.\n");
    case Command::Kind::Release:
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] release\n"
                  "\n"
                  "Cuts Rez.rez back to zero length, which gives the space back; a missing\n"
                  "one is created empty, and it is never deleted.\n");
    case Command::Kind::Status:
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] status [--json | --metrics]\n"
                  "\n"
                  "Shows Rez.rez (its path, length and the bytes it takes on the disk) and\n"
                  "its file system (size and space available).\n"
                  "\n"
                  "Options:\n"
                  "     --json       one JSON object\n"
                  "     --metrics    the Prometheus text format\n");
    case Command::Kind::Guard:
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] guard --below MARK --size SIZE [options]\n"
                  "\n"
                  "Keeps Rez.rez of SIZE while the space available stays above MARK, and\n"
                  "releases it when the space falls below MARK.\n"
                  "\n"
                  "Options:\n"
                  "     --below MARK        the space available to keep (a size or a %)\n"
                  "     --size SIZE         the reserve (a size or a %)\n"
                  "     --keep PART         what the first release keeps (a size, or a % of SIZE)\n"
                  "     --every DURATION    how often the space is checked (0.1 s)\n"
                  "     --settle DURATION   how long the space stays above the mark before\n"
                  "                         the reserve is written again (5 s)\n"
                  "     --exec COMMAND      run COMMAND (by /bin/sh -c) at each event\n"
                  "     --metrics FILE      keep FILE in the Prometheus text format\n");
    default: break;
    }
    return Tr("Usage:\n"
              " tuvra-cli [-C DIR] create SIZE\n"
              " tuvra-cli [-C DIR] release\n"
              " tuvra-cli [-C DIR] status [--json | --metrics]\n"
              " tuvra-cli [-C DIR] guard --below MARK --size SIZE [options]\n"
              "\n"
              "Reserves disk space with the filler file Rez.rez, gives it back, and\n"
              "guards it against a filling disk.\n"
              "\n"
              "Commands:\n"
              " create SIZE   write Rez.rez of SIZE\n"
              " release       cut Rez.rez to zero length, giving the space back\n"
              " status        show Rez.rez and the space of its file system\n"
              " guard         release Rez.rez when the space falls below a mark\n"
              "\n"
              "Options:\n"
              " -C, --directory DIR   work in DIR, not in the current folder\n"
              " -h, --help            display this help (COMMAND --help: that command's)\n"
              " -V, --version         display the version\n"
              "\n"
              "Sizes: a number, with . or , as its decimal mark, and a unit:\n"
              " B, Byte       bytes\n"
              " K, KiB, Kb    1024 bytes\n"
              " M, MiB, Mb    1024^2 bytes\n"
              " G, GiB, Gb    1024^3 bytes\n"
              " T, TiB        1024^4 bytes\n"
              " %             a share of the file system's size\n"
              "KB, MB, GB and TB are refused: fallocate and truncate read them as powers\n"
              "of 1000. Durations: 0.5 or 0.5s, 500ms, 2m, 1h.\n"
              "\n"
              "Exit status:\n"
              " 0        done\n"
              " 1        failed; the reason on standard error\n"
              " 2        wrong usage\n"
              " 128+N    a create ended by signal N (129 SIGHUP, 130 SIGINT, 143 SIGTERM)\n"
              "\n"
              "For more details see tuvra-cli(1): man tuvra-cli\n");
}
