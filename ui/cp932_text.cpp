#include "ui/cp932_text.h"

#include <string>

#include "display/cp932.h"

namespace rr::ui {

QString fromCp932(std::string_view bytes) {
    // The one decoder that hrv2csv and the Python module give the same characters with.
    const std::string utf8 = display::cp932_to_utf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace rr::ui
