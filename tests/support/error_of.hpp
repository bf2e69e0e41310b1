#pragma once
// The German text of the error an action throws, for comparing with the exact text. Every
// error type of the project gives its text as what().

#include <functional>
#include <string>

namespace gatterbau::testing {

// "(kein Fehler)" when the action returns, so that the comparison fails and shows it; an error
// of another type passes through and fails the test.
template <class Error>
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(kein Fehler)";
}

}  // namespace gatterbau::testing
