/*
 * Checks the words after "service" and sets the command's action last, so a refused line leaves
 * the command unchanged.
 */
#include "cli/Service.h"

#include "cli/Texts.h"

void ReadServiceWords(const std::vector<std::string>& words, Command& command)
{
    if (words.empty())
        throw UsageError(Tr("service needs install, remove or run"));
    const std::string& action = words.front();
    if (action != "install" && action != "remove" && action != "run")
        throw UsageError(Fill(Tr("unknown service action '%1': install, remove or run"), {action}));
    if (words.size() > 1)
        throw UsageError(Fill(Tr("unexpected word '%1'"), {words[1]}));
    // The service is found by its folder alone, so options would have no effect.
    if (action == "remove" && !command.guardWords.empty())
        throw UsageError(Fill(Tr("service remove takes no options: '%1'"), {command.guardWords.front()}));
    command.serviceAction = action;
}
