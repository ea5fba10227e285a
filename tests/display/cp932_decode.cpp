// Decodes texts given on standard input with rr::display::cp932_to_utf8, for
// cp932_check.py to compare with Python's codec: each text comes as one byte of length and
// its bytes, and goes out as its UTF-8 followed by a byte FF, which no UTF-8 holds.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "display/cp932.h"

int main() {
    std::ios::sync_with_stdio(false);
    const std::string in{std::istreambuf_iterator<char>(std::cin), {}};
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto length = static_cast<unsigned char>(in[i]);
        out += rr::display::cp932_to_utf8(std::string_view(in).substr(i + 1, length));
        out += '\xFF';
        i += 1 + length;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
