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
        }
        return "unknown file error";
    }
};

}  // namespace

const std::error_category& fileio_category() noexcept {
    static const Category category;
    return category;
}

}  // namespace rr::fileio
