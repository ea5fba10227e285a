#pragma once

#include <string>
#include <string_view>

#include "recording/recording.h"

namespace rr::cli {

/// The --info block of one INPUT: "file<TAB>PATH", then the 14 header and the 23 patient
/// fields in file order as "name<TAB>value", each line ended by LF. Values follow the
/// display rules with "." as the decimal separator; texts are their raw bytes up to the
/// first NUL, unconverted.
std::string info_text(std::string_view path, const recording::Recording& rec);

}  // namespace rr::cli
