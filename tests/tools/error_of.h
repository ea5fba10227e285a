#pragma once

// The message of the std::runtime_error that a call throws, for tables of bad input.

#include <stdexcept>
#include <string>

namespace rr::testing {

inline constexpr const char* kNoError = "(no error)";

template <class Call>
std::string error_of(Call&& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return kNoError;
}

}  // namespace rr::testing
