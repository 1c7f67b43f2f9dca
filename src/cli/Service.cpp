#include "cli/Service.h"

void ReadServiceCommand(const std::vector<std::string>& words, Command& command)
{
    if (words.empty())
        throw UsageError("service needs install, remove or run");
    const std::string& action = words.front();
    if (action != "install" && action != "remove" && action != "run")
        throw UsageError("unknown service action '" + action + "': install, remove or run");
    const std::vector<std::string> guard(words.begin() + 1, words.end());
    if (action == "remove") {
        if (!guard.empty())
            throw UsageError("unknown word '" + guard.front() + "'");
    } else {
        std::vector<std::string> asGuard{"guard"};
        asGuard.insert(asGuard.end(), guard.begin(), guard.end());
        const std::string folder = command.folder;
        command = ReadCommand(asGuard);
        command.folder = folder;
    }
    command.kind = Command::Kind::Service;
    command.serviceAction = action;
    command.guardWords = guard;
}
