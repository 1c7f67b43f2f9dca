#include "cli/Arguments.h"

#include <getopt.h>

#include <string_view>

#include "cli/Service.h"
#include "cli/Texts.h"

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
    if (word == "service")
        return Command::Kind::Service;
    throw UsageError(Fill(Tr("unknown command '%1'"), {word}));
}

const char* NameOf(Command::Kind kind)
{
    switch (kind) {
    case Command::Kind::Create: return "create";
    case Command::Kind::Release: return "release";
    case Command::Kind::Status: return "status";
    case Command::Kind::Guard: return "guard";
    case Command::Kind::Service: return "service";
    default: return "";
    }
}

bool Belongs(int option, Command::Kind kind)
{
    switch (option) {
    case Json: return kind == Command::Kind::Status;
    case Metrics: return kind == Command::Kind::Status || kind == Command::Kind::Guard || kind == Command::Kind::Service;
    case Below:
    case Size:
    case Keep:
    case Every:
    case Settle:
    case Exec: return kind == Command::Kind::Guard || kind == Command::Kind::Service;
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
    if (command.kind == Command::Kind::Service) {
        ReadServiceWords(words, command);
        if (command.serviceAction == "remove")
            return;
    }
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
    if (!words.empty() && command.kind != Command::Kind::Service)
        throw UsageError(Fill(Tr("unexpected word '%1'"), {words[0]}));
    if (command.kind == Command::Kind::Status && command.json && command.metrics)
        throw UsageError(Tr("status takes --json or --metrics, not both"));
    if (command.kind == Command::Kind::Guard || command.kind == Command::Kind::Service) {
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
    for (const Read& read : Pass(args, verb == "guard" || verb == "service")) {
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
        if (command.kind == Command::Kind::Service)
            command.guardWords.push_back(std::string("--") + LongName(read.option) + "=" + read.value);
    }
    CheckWords(command, words, mark, size);
    return command;
}
