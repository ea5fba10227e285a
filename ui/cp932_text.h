#pragma once

#include <QString>
#include <string_view>

namespace rr::ui {

/// The text of a file field, decoded from code page 932 (Shift-JIS as Windows writes it), the
/// character set of the files this program is used with, by display::cp932_to_utf8: the
/// characters hrv2csv --info and the Python module show. Every byte or pair that is not a
/// character of the code page shows as U+FFFD, and a lead byte without a valid trail byte
/// consumes only itself, so the text after it is kept.
QString fromCp932(std::string_view bytes);

}  // namespace rr::ui
