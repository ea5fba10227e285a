// What hrv2csv costs apart from reading a recording and forming its rows: a process built
// as hrv2csv is that writes BYTES bytes of rows to TARGET the way hrv2csv writes an output
// (the same row block, the same atomic, durable write). bench/cli_bench.sh time-rr runs it
// with the sizes of a recording's CSV and of its time-rr, to show what writing time-rr's
// larger output costs on its own.
//
//   rr_write_only BYTES TARGET

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "export/row_block.h"
#include "fileio/output_file.h"
#include "fileio/process.h"

int main(int argc, char** argv) {
    std::size_t bytes = 0;
    const std::string_view size = argc == 3 ? argv[1] : "";
    if (std::from_chars(size.data(), size.data() + size.size(), bytes).ec != std::errc{}) {
        std::fputs("usage: rr_write_only BYTES TARGET\n", stderr);
        return 2;
    }
    rr::fileio::install_process_guards();
    // A row as long as a time-rr row, copied as the writers copy their pieces.
    constexpr std::string_view kRow = "1234.5678901\t781.2500\tN\n";
    const rr::fileio::WriteResult result =
        rr::fileio::write_file(argv[2], [bytes, kRow](std::ostream& out) {
            rr::csv::RowBlock block(out);
            for (std::size_t left = bytes; left > 0;) {
                const std::size_t n = left < kRow.size() ? left : kRow.size();
                char* at = block.room(n);
                std::memcpy(at, kRow.data(), n);
                block.advance(at + n);
                left -= n;
            }
            block.flush();
            return true;
        });
    return result ? 0 : 1;
}
