/*
 * Picks one help screen by the kind of command and returns it whole; printing is left to the
 * caller, Run in Main.cpp. Each screen is a single literal, joined from adjacent pieces and handed
 * to Tr in one go, so changing one character changes the text Tr is asked for. The screens end in
 * a line feed because Run prints them with Print, which adds none. They do not pass through Fill,
 * so a % in them is plain text.
 */
#include "cli/Help.h"

#include "cli/Texts.h"

// A new command needs a case here and its lines on the general page at the end; the option names,
// defaults and exit codes are typed by hand and have to follow the code that implements them.
std::string HelpText(Command::Kind of)
{
    switch (of) {
    case Command::Kind::Create:
        // SIZE 1009 gives ten chunks of 100 bytes, so nine are left out. CountToCreate makes the
        // check promised here before the engine runs, counting the bytes the old file takes on the
        // disk, not its length. It also refuses a size under 10 bytes, as wrong usage.
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] create SIZE\n"
                  "\n"
                  "Writes Rez.rez of SIZE in bytes of value 2, in ten chunks of a tenth of the\n"
                  "size each (up to nine bytes are left out), overwriting an earlier one. A\n"
                  "size that does not fit into the space available plus what Rez.rez holds\n"
                  "is refused before anything is written.\n");
    case Command::Kind::Release:
        // The promise holds even when a signal arrives during the release: the cut comes before
        // the progress steps, and Main's Release still reports success.
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] release\n"
                  "\n"
                  "Cuts Rez.rez back to zero length, which gives the space back; a missing\n"
                  "one is created empty, and it is never deleted.\n");
    case Command::Kind::Status:
        // Here --metrics takes no value and prints to standard output, while the guard's option of
        // the same name takes a file. Length and bytes on the disk are shown apart because they
        // can differ.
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
        // The % has two bases: for MARK and SIZE it is a share of the file system, for PART a
        // share of SIZE. With a SIZE of 10 GiB, --keep 20% keeps 2 GiB. The values in brackets are
        // the defaults.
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
    case Command::Kind::Service:
        // 'service run' is left out of the usage lines because the service manager gives it, not
        // the user.
        return Tr("Usage:\n"
                  " tuvra-cli [-C DIR] service install --below MARK --size SIZE [options]\n"
                  " tuvra-cli [-C DIR] service remove\n"
                  "\n"
                  "On Windows: installs the guard of the folder as a service that starts at\n"
                  "boot, with the guard's options, and writes what it does to the event log;\n"
                  "or stops and removes it. The service manager starts it as 'service run'.\n");
    // Help and Version have no screen of their own and fall to the general page. So would a kind
    // added later, without a compiler warning.
    default: break;
    }
    // The exit codes mirror Done, Failed, Usage and SignalBase in Main.cpp: SIGINT is 2, so a
    // stopped create returns 128 + 2 = 130. By the units below, 1.5K and 1,5K both mean 1536
    // bytes.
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
