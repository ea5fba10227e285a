#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rr::csv {

/// Tells whether a byte starts a double-byte character of the path's code page.
using LeadByteRule = bool (*)(unsigned char);

/// Code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC.
bool cp932_lead_byte(unsigned char b);
/// UTF-8 and other single-byte-safe encodings: no byte is a lead byte.
bool no_lead_byte(unsigned char b);

/// The path beside `input` under which its CSV is written: same drive, directory and name,
/// extension ".csv" (the input's own extension dropped). Works on the text alone.
std::string autosave_path(std::string_view input, LeadByteRule lead = no_lead_byte);

}  // namespace rr::csv
