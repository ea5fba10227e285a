#pragma once

#include <string>
#include <string_view>

#include "export/autosave_path.h"

namespace rr::display {

/// `bytes` made safe to print as one field of a line: LF, TAB and CR become "\n", "\t" and
/// "\r", a backslash "\\", every other byte below 0x20 and DEL (0x7F) "\xHH" with upper-case
/// hex digits; all else is copied. A lead byte by `lead` and the byte after it are one
/// character and are copied together, so the second byte of a double-byte character (0x5C
/// in 表, 0x95 0x5C) is not taken for a backslash. A lead byte that ends `bytes` is copied; a
/// lead byte before a control byte is escaped as "\xHH" like it, since copied it would join
/// the backslash of the control's escape into one character. A reader who takes the result
/// character by character by the same rule gets `bytes` back exactly. The result equals
/// `bytes` when it holds nothing to escape.
std::string escape_controls(std::string_view bytes, csv::LeadByteRule lead);

/// A file name of this system (UTF-8, no lead bytes) made safe to print: escaped like
/// escape_controls, and the C1 controls, which terminals may act on, as "\xHH" per byte:
/// U+0080-U+009F in UTF-8 (C2 9B is "\xC2\x9B") and a byte 0x80-0x9F that is part of no
/// well-formed UTF-8 sequence. Other bytes, valid UTF-8 or not, are copied.
std::string escape_path(std::string_view path);

/// UTF-8 text made safe to print, as --info prints paths and the decoded texts of a
/// recording: escaped like escape_path, and every byte that is part of no well-formed UTF-8
/// sequence as "\xHH", so that the result is valid UTF-8 whatever `text` holds.
std::string escape_utf8(std::string_view text);

}  // namespace rr::display
