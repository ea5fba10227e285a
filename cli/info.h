#pragma once

#include <string>
#include <string_view>

#include "recording/recording.h"

namespace rr::cli {

/// The --info block of one INPUT in UTF-8: "file<TAB>PATH", then the 14 header and the 23
/// patient fields in file order as "name<TAB>value", each line ended by LF. Values follow
/// the display rules with "." as the decimal separator; texts are their bytes up to the
/// first NUL decoded from code page 932 (U+FFFD for what is no character). The path is as
/// given where it is valid UTF-8, each other byte "\xHH"; in both, control characters and
/// "\" are escaped, so that no text can add or split a line.
std::string info_text(std::string_view path, const recording::Recording& rec);

}  // namespace rr::cli
