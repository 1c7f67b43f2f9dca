#pragma once
// A stand-in for one of the POSIX back end's system calls, in place for its
// lifetime. The stand-in sees the number of its call (from 1) before the
// call's own arguments, and may pass the call on to the system.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <type_traits>
#include <utility>

#include "runtime/FilePosix.h"

template <auto Call, typename Signature = std::remove_pointer_t<std::remove_cvref_t<decltype(FileCalls.*Call)>>>
class StandIn;

template <auto Call, typename Result, typename... Args>
class StandIn<Call, Result(Args...)> {
public:
    using Behaviour = std::function<Result(int call, Args... args)>;

    explicit StandIn(Behaviour behaviour) : previous_(FileCalls.*Call)
    {
        behaviour_ = std::move(behaviour);
        calls_ = 0;
        FileCalls.*Call = [](Args... args) { return behaviour_(++calls_, args...); };
    }
    ~StandIn() { FileCalls.*Call = previous_; }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Refuses every call as the system does: -1 with the error number given.
    static StandIn Refusing(int error)
    {
        return StandIn([error](int, Args...) {
            errno = error;
            return Result(-1);
        });
    }

    static int Calls() { return calls_; }

private:
    static inline Behaviour behaviour_;
    static inline int calls_ = 0;
    Result (*previous_)(Args...);
};

using StandInWrite = StandIn<&PosixFileCalls::write>;
using StandInFallocate = StandIn<&PosixFileCalls::fallocate>;
using StandInClose = StandIn<&PosixFileCalls::close>;
