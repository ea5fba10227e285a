#include "python/src/all_beats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <span>
#include <streambuf>

#include "fileio/input_file.h"

namespace rr::python {

namespace {

// A seekable input over bytes in memory, as the reader takes a file: positions past the
// end read nothing.
class MemoryInBuf : public std::streambuf {
public:
    explicit MemoryInBuf(std::string_view bytes) {
        // The reader only reads: the buffer is never written through these pointers.
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
        std::int64_t base = 0;
        if (dir == std::ios_base::cur) {
            base = gptr() - eback();
        } else if (dir == std::ios_base::end) {
            base = egptr() - eback();
        }
        const auto delta = static_cast<std::int64_t>(off);
        using Limits = std::numeric_limits<std::int64_t>;
        if ((delta > 0 && base > Limits::max() - delta) ||
            (delta < 0 && base < Limits::min() - delta)) {
            return failed();
        }
        return seekpos(pos_type(off_type(base + delta)), which);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const auto target = static_cast<std::int64_t>(static_cast<off_type>(pos));
        if ((which & std::ios_base::in) == 0 || target < 0) {
            return failed();
        }
        // A position past the end is kept as the end: reading there gives nothing, as from
        // a file.
        const std::int64_t size = egptr() - eback();
        setg(eback(), eback() + std::min(target, size), egptr());
        return pos;
    }

private:
    static pos_type failed() { return pos_type(off_type(-1)); }
};

class MemoryStream final : private MemoryInBuf, public std::istream {
public:
    explicit MemoryStream(std::string_view bytes)
        : MemoryInBuf(bytes), std::istream(static_cast<MemoryInBuf*>(this)) {}
};

// Beats decoded per run of a read of every beat.
constexpr std::size_t kRunBeats = 4096;

// The beats of a read of every beat, kept per thread with their capacity: a script (or a
// Dask worker) that reads one file after another then reuses memory already in place,
// whatever the allocator does with memory that is given back.
struct StreamBuffers {
    std::vector<std::int32_t> rr_interval;
    std::vector<std::int32_t> beat_class;
};

StreamBuffers& stream_buffers() {
    thread_local StreamBuffers buffers;
    return buffers;
}

}  // namespace

FileData::FileData(std::size_t capacity) : block_(take_block(capacity)), capacity_(capacity) {}

std::shared_ptr<const FileData> file_data(std::string_view bytes) {
    auto data = std::make_shared<FileData>(bytes.size());
    std::memcpy(data->data(), bytes.data(), bytes.size());
    data->set_size(bytes.size());
    return data;
}

FileBytes read_file_bytes(const std::filesystem::path& path) {
    FileBytes f;
    try {
        fileio::InputFile file;
        if (const auto e = fileio::open_input(path, file)) {
            f.result = convert::input_failure(e);
            return f;
        }
        f.identity = file.identity;
        f.mode = file.mode;
        std::istream& in = *file.stream;
        // The size the file has now, and room for one byte more: a file that grows while
        // it is read is read on to its end all the same.
        const std::streamoff size = in.seekg(0, std::ios_base::end).tellg();
        in.clear();
        in.seekg(0);
        constexpr std::size_t kChunk = 64 * 1024;
        auto data =
            std::make_shared<FileData>(size > 0 ? static_cast<std::size_t>(size) + 1 : kChunk);
        std::size_t filled = 0;
        for (;;) {
            if (filled == data->capacity()) {
                auto larger = std::make_shared<FileData>(filled + std::max(kChunk, filled / 2));
                std::memcpy(larger->data(), data->data(), filled);
                data = std::move(larger);
            }
            in.read(data->data() + filled, static_cast<std::streamsize>(data->capacity() - filled));
            const auto got = static_cast<std::size_t>(in.gcount());
            filled += got;
            if (got == 0 || !in) {
                break;
            }
        }
        data->set_size(filled);
        f.bytes = std::move(data);
    } catch (const std::bad_alloc&) {
        f = FileBytes{};
        f.result = {convert::Problem::OutOfMemory, {}};
    }
    return f;
}

Loaded read_bytes(std::string_view bytes, bool all_beats, recording::Recording& table) {
    MemoryStream in(bytes);
    Loaded loaded;
    recording::ReadReport report;
    if (!all_beats) {
        report = recording::read_rr_file(in, table);
        loaded.beats = beat_columns(table);
        loaded.tail_left_out = report.beats_left_out;
    } else {
        report = recording::read_rr_header_and_patient(in, table);
        recording::BeatStreamReader reader(in, table.header);
        StreamBuffers& b = stream_buffers();
        std::size_t n = 0;
        for (;;) {
            if (b.rr_interval.size() < n + kRunBeats) {
                b.rr_interval.resize(std::max(n + kRunBeats, b.rr_interval.size() * 2));
                b.beat_class.resize(b.rr_interval.size());
            }
            const std::size_t got = reader.read(std::span(b.rr_interval).subspan(n, kRunBeats),
                                                std::span(b.beat_class).subspan(n, kRunBeats));
            n += got;
            if (got < kRunBeats) {
                break;
            }
        }
        report.beat_stream = reader.end();
        loaded.beats =
            beat_columns(table.header.ms_per_rr_unit,
                         {std::span(b.rr_interval).first(n), std::span(b.beat_class).first(n)});
    }
    loaded.header = table.header;
    loaded.patient = table.patient;
    loaded.warnings =
        convert::warnings_of(report, table.header, static_cast<std::int64_t>(loaded.beats->size()));
    return loaded;
}

convert::BeatSource beat_source(const BeatColumns& beats) {
    return [&beats, at = std::size_t{0}](std::span<std::int32_t> rr_interval,
                                         std::span<std::int32_t> beat_class) mutable {
        const std::size_t n = std::min(rr_interval.size(), beats.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            rr_interval[i] = beats.raw_intervals.values[at + i];
            beat_class[i] = beats.raw_classes.values[at + i];
        }
        at += n;
        return n;
    };
}

}  // namespace rr::python
