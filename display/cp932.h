#pragma once

#include <string>
#include <string_view>

namespace rr::display {

/// The texts of a recording (code page 932, as Windows writes Shift-JIS) as UTF-8: the same
/// characters as Python's bytes.decode("cp932", "replace"). A byte or pair that is no
/// character gives U+FFFD; a lead byte whose next byte makes no character with it gives
/// U+FFFD for itself alone, and the next byte is read afresh, so no text after it is lost.
std::string cp932_to_utf8(std::string_view bytes);

}  // namespace rr::display
