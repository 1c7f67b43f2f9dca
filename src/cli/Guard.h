#pragma once
// The guard: keeps a reserve while the space available stays above a mark;
// below it cuts the reserve to its kept part at once, releases that part
// once the disk has stayed full, and creates the reserve again once the
// space has been back above mark + size for the settle time
// (GuardPolicy.h).

#include "cli/Arguments.h"

// What --help tells of the guard, after the usage line.
inline constexpr const char* GuardHelp =
    "guard: keeps Rez.rez of SIZE while the space available stays above MARK\n"
    "  --below MARK       below this much available, Rez.rez is cut to PART at once\n"
    "  --size SIZE        the reserve; MARK and SIZE are amounts or shares of the file system\n"
    "  --keep PART        what the first release keeps, an amount or a share of SIZE\n"
    "                     (50% by default); it goes once the disk has stayed full (under\n"
    "                     32 MiB available, 64 MiB on btrfs) for a second; 0: all at once\n"
    "  --every SECONDS    the longest wait between two checks (0.1); they come sooner as\n"
    "                     the space nears the mark\n"
    "  --settle SECONDS   how long the space stays above MARK + SIZE before the reserve is\n"
    "                     written again (5); doubled by each release within a minute of\n"
    "                     the guard's create, up to 10 minutes, reset by a quiet hour\n"
    "  --exec COMMAND     run by /bin/sh -c at each event, not waited on, with TUVRA_EVENT\n"
    "                     (release, last-release, create, cannot-hold, error), TUVRA_FOLDER,\n"
    "                     TUVRA_LENGTH and TUVRA_AVAILABLE\n"
    "  --metrics FILE     the reserve's and the guard's figures for node_exporter's textfile\n"
    "                     collector, replaced at each event and every minute\n"
    "exit: 0 on SIGTERM, SIGINT or SIGHUP; 1 when the folder is gone or another guard\n"
    "watches it; 2 when the reserve could never fit";

// Runs the guard in the current folder until TerminationRequested is set (a
// signal, or a service's stop); returns the exit code: 0 when asked to end,
// 1 when the folder is gone or another guard watches it, 2 when the reserve
// could never fit.
int RunGuard(const Command& command);
