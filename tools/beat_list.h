#pragma once

// Beat lists: one line per beat word of the stream, for fixtures that need exact beats.
//
//   INTERVAL [CLASS]   a beat; INTERVAL in file units (0-511), or in milliseconds with "ms"
//                      ("781.25ms", rounded to units); CLASS a code 0-7, an initial or a
//                      full name, in any case (default NORMAL)
//   marker A B         a marker record: FFFF, then the words A and B
//   word W             one raw 16-bit word, decimal or 0x...
//
// '#' starts a comment; blank lines are skipped.

#include <cstdint>
#include <string_view>
#include <vector>

namespace rr::tools {

/// The class code (0-7) that `name` stands for: the code itself, the class's initial or its
/// full name. Throws std::runtime_error for anything else.
int beat_class_code(std::string_view name);

/// Appends to `words` the words of one beat-list line; ms_per_rr_unit turns milliseconds
/// into file units. Throws std::runtime_error, naming the line, when it is not one.
void add_beat_line(std::string_view line, float ms_per_rr_unit, std::vector<std::uint16_t>& words);

}  // namespace rr::tools
