#include "framework/PaintThreads.h"

#include <system_error>
#include <thread>

// Every thread gets the stack size the program was linked with.
std::string ThreadShortage(std::size_t)
{
    try {
        std::thread([] {}).join();
        return {};
    } catch (const std::system_error& error) {
        return error.code().message();
    }
}

// The C runtime's heap keeps no arena per thread.
void ShareOneAllocationArena() {}
