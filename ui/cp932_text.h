#pragma once

#include <QString>
#include <string_view>

namespace rr::ui {

/// The text of a file field, decoded as code page 932 (Shift-JIS as Windows writes it), the
/// character set of the files this program is used with. Bytes 00-7F are ASCII (5C is the
/// backslash); A1-DF are half-width katakana; a lead byte 81-9F or E0-FC with a trail byte
/// 40-7E or 80-FC is one double-byte character. Every byte or pair that is not a character
/// of the code page shows as U+FFFD, and a lead byte without a valid trail byte consumes only
/// itself, so the text after it is kept.
QString fromCp932(std::string_view bytes);

}  // namespace rr::ui
