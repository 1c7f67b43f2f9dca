// The service command's words: the action, the folder and the guard's
// options as the guard command reads them, kept as read for the service's
// own command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Service.h"

namespace {

using Words = std::vector<std::string>;

TEST(ReadServiceWords, ReadsTheGuardsOptionsForInstallAndRun)
{
    for (const char* action : {"install", "run"}) {
        const Command command = ReadCommand({"-C", "D:\\Data base", "service", action, "--below", "10 Gb", "--size",
                                             "5%", "--every", "0.5", "--exec", "echo -n"});
        EXPECT_EQ(command.kind, Command::Kind::Service) << action;
        EXPECT_EQ(command.serviceAction, action);
        EXPECT_EQ(command.folder, "D:\\Data base");
        EXPECT_EQ(command.mark.bytes, std::int64_t{10} << 30);
        EXPECT_TRUE(command.size.share);
        EXPECT_EQ(command.every, std::chrono::milliseconds(500));
        EXPECT_EQ(command.exec, "echo -n");
        EXPECT_EQ(command.guardWords,
                  (Words{"--below=10 Gb", "--size=5%", "--every=0.5", "--exec=echo -n"}));
    }
}

// The options in any place, as getopt_long takes them; the folder is the
// service's -C, not one of the guard's words.
TEST(ReadServiceWords, TakesTheOptionsAnywhere)
{
    const Command command =
        ReadCommand({"service", "--size", "1G", "install", "--directory", "D:\\Data", "--below=2G", "--metrics", "m.prom"});
    EXPECT_EQ(command.serviceAction, "install");
    EXPECT_EQ(command.folder, "D:\\Data");
    EXPECT_EQ(command.metricsFile, "m.prom");
    EXPECT_EQ(command.guardWords, (Words{"--size=1G", "--below=2G", "--metrics=m.prom"}));
}

TEST(ReadServiceWords, RemoveTakesNoOptions)
{
    const Command command = ReadCommand({"-C", "D:\\Data", "service", "remove"});
    EXPECT_EQ(command.kind, Command::Kind::Service);
    EXPECT_EQ(command.serviceAction, "remove");
    EXPECT_EQ(command.folder, "D:\\Data");
    EXPECT_TRUE(command.guardWords.empty());
}

TEST(ReadServiceWords, RefusesWhatIsNoServiceCommand)
{
    const Words refused[] = {
        {"service"},
        {"service", "start"},
        {"service", "remove", "--below", "1G"},
        {"service", "remove", "now"},
        {"service", "install"},
        {"service", "install", "--below", "1G"},
        {"service", "install", "--below", "1G", "--size", "1G", "--loud"},
        {"service", "install", "--below", "1G", "--size", "1G", "--json"},
        {"service", "run", "--below", "1G", "--size", "5"},
    };
    for (const Words& words : refused)
        EXPECT_THROW(ReadCommand(words), UsageError) << testing::PrintToString(words);
}

#ifndef _WIN32
// Services are Windows': here the command says where the guard runs
// instead, as a usage error.
TEST(RunService, NamesTheSystemdUnitElsewhere)
{
    const Command command = ReadCommand({"service", "install", "--below", "1G", "--size", "1G"});
    testing::internal::CaptureStderr();
    const int code = RunService(command);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_NE(said.find("tuvra-cli-guard@.service"), std::string::npos) << said;
}
#endif

} // namespace
