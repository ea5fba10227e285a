/*
 * Gives fileio's own failures their English text through one error category; make_error_code in
 * the header pairs each Errc value with the single instance that fileio_category returns.
 */
#include "fileio/errors.h"

#include <string>

namespace rr::fileio {

namespace {

class Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "fileio"; }
    std::string message(int value) const override {
        switch (static_cast<Errc>(value)) {
            case Errc::not_regular_file:
                return "not a regular file";
            case Errc::would_overwrite_input:
                return "would overwrite its input";
            case Errc::no_matching_file:
                return "no file matches";
            case Errc::untrusted_link:
                return "a symbolic link owned by another user in a shared (sticky, "
                       "world-writable) folder: not followed";
            case Errc::replaces_run_output:
                return "would replace another output of this run";
        }
        // A number outside Errc, such as one taken from another category's code, falls through the
        // switch to this text.
        return "unknown file error";
    }
};

}  // namespace

const std::error_category& fileio_category() noexcept {
    // One instance for the whole program: error_category compares by address, so every fileio
    // error_code must share it.
    static const Category category;
    return category;
}

}  // namespace rr::fileio
