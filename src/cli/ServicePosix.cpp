/*
 * Refuses the service command with a pointer to systemd and returns 2.
 */
#include <cstdio>

#include "cli/Service.h"

int RunService(const Command&)
{
    std::fputs("tuvra-cli: service: services are Windows'; here the guard runs under systemd "
               "(tuvra-cli-guard@.service)\n",
               stderr);
    return 2;
}
