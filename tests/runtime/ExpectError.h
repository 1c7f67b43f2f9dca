#pragma once
// Runs an action that must raise E. Returns the error for further checks;
// records a failure, naming what happened instead, and returns nothing when
// the action raised nothing or another error.

#include <exception>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Errors.h"

template <class E, class Action>
std::optional<E> ExpectError(Action&& action, const std::string& context = {})
{
    const std::string where = context.empty() ? std::string() : context + ": ";
    try {
        action();
    } catch (const E& e) {
        return e;
    } catch (const Exception& e) {
        ADD_FAILURE() << where << "another error: " << e.Message();
        return std::nullopt;
    } catch (const std::exception& e) {
        ADD_FAILURE() << where << "another error: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << where << "no error";
    return std::nullopt;
}
