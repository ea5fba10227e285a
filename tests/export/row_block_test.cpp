// The block the writers form their rows in: every byte reaches the stream once and in
// order, and every write but the last is a multiple of the write size that starts where the
// stream is a multiple of it long, whatever the rows' lengths.

#include "export/row_block.h"

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rr::csv {
namespace {

// Keeps what reaches it, and the size of each write.
class WriteLog final : public std::streambuf {
public:
    std::string bytes;
    std::vector<std::size_t> writes;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        bytes.append(s, static_cast<std::size_t>(n));
        writes.push_back(static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type ch) override {
        ADD_FAILURE() << "a write of one byte";
        return ch;
    }
};

// A row of `length` bytes that tells its place: letters cycling from `seed`.
std::string row_text(std::size_t length, std::size_t seed) {
    std::string row(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        row[i] = static_cast<char>('a' + (seed + i) % 26);
    }
    return row;
}

TEST(RowBlock, SendsEveryByteInWholeWritesWhateverTheRowsLengths) {
    struct Case {
        const char* name;
        std::size_t write_size;
        std::vector<std::size_t> lengths;  // repeated until `total` bytes
        std::size_t total;
    };
    const Case cases[] = {
        {"rows much shorter than a write", 4096, {23, 25, 31, 24}, 100000},
        {"a write smaller than the room past it", 64, {5, 17, 60, 3}, 20000},
        {"rows that cross writes by most of a row", 1000, {999, 1001, 2}, 50000},
        {"a row longer than a write and the room past it", 512, {100, 9000, 7}, 60000},
        {"writes of the size the writers use", RowBlock::kWriteSize, {37, 41, 29}, 3000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLog log;
        std::ostream out(&log);
        std::string expected;
        {
            RowBlock block(out, c.write_size);
            for (std::size_t i = 0; expected.size() < c.total; ++i) {
                const std::string row = row_text(c.lengths[i % c.lengths.size()], i);
                if (i % 3 == 0) {
                    block.write(row);
                } else {
                    // As the writers do: room first, then the row in place, then advance.
                    char* at = block.room(row.size());
                    block.advance(at + row.copy(at, row.size()));
                }
                expected += row;
            }
            block.flush();
        }
        ASSERT_EQ(log.bytes.size(), expected.size());
        EXPECT_TRUE(log.bytes == expected);
        ASSERT_FALSE(log.writes.empty());
        std::size_t offset = 0;
        for (std::size_t w = 0; w + 1 < log.writes.size(); ++w) {
            EXPECT_EQ(offset % c.write_size, 0u) << "write " << w;
            EXPECT_EQ(log.writes[w] % c.write_size, 0u) << "write " << w;
            offset += log.writes[w];
        }
        EXPECT_EQ(offset % c.write_size, 0u) << "the last write";
    }
}

}  // namespace
}  // namespace rr::csv
