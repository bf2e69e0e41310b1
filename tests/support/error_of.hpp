#pragma once
// The German description of the error an action throws, for comparing with the exact text.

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
        return error.description;
    }
    return "(kein Fehler)";
}

}  // namespace gatterbau::testing
