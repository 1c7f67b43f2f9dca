#include "framework/PaintThreads.h"

#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstring>

std::string ThreadShortage(std::size_t stackSize)
{
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes))
        return std::strerror(error);
    pthread_t thread;
    int error = stackSize == 0 ? 0 : pthread_attr_setstacksize(&attributes, stackSize);
    if (error == 0)
        error = pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return std::strerror(error);
    pthread_join(thread, nullptr);
    return {};
}

void ShareOneAllocationArena()
{
#ifdef __GLIBC__
    // Each thread's first allocation would reserve an arena of 64 MiB of
    // address space; under an address-space limit that reservation left
    // GLib's next allocation without room, which aborts. The threads here
    // allocate little, so one arena serves them all.
    (void)mallopt(M_ARENA_MAX, 1);
#endif
}
