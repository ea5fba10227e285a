#pragma once

// A recording read from the bytes of its file, kept whole in memory: the Recording of a
// script holds them so that it pickles as the file it came from, and a Recording unpickled
// in another process is read from them without touching any file. With every beat, the
// beats past the table's MAX_BEATS are read too. No interpreter is needed here.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "fileio/file_identity.h"
#include "python/src/beat_arrays.h"
#include "python/src/block_pool.h"
#include "recording/recording.h"
#include "recording/rr_reader.h"

namespace rr::python {

/// The bytes of a recording file, in a block of the pool.
class FileData {
public:
    /// Room for `capacity` bytes, none of them filled yet.
    explicit FileData(std::size_t capacity);

    std::string_view view() const { return {reinterpret_cast<const char*>(block_.get()), size_}; }
    std::size_t capacity() const { return capacity_; }
    char* data() { return reinterpret_cast<char*>(block_.get()); }
    void set_size(std::size_t size) { size_ = size; }

private:
    PooledBlock block_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

/// A copy of `bytes` (the bytes of a pickled recording). Throws std::bad_alloc.
std::shared_ptr<const FileData> file_data(std::string_view bytes);

/// A file's bytes as one read found them, and which file it was.
struct FileBytes {
    convert::Result result;  // InputNotRegular, CannotOpenInput, OutOfMemory as convert::read
    std::shared_ptr<const FileData> bytes;
    fileio::FileIdentity identity;
    std::uint32_t mode = 0666;  // its permission bits, which an output made from it keeps to
};

/// Reads the regular file at `path` whole, through the same input layer as every read.
FileBytes read_file_bytes(const std::filesystem::path& path);

/// One recording as read from its file's bytes.
struct Loaded {
    recording::RecordingHeader header;
    recording::PatientInfo patient;
    std::vector<convert::Warning> warnings;
    std::unique_ptr<BeatColumns> beats;
    /// Read into the table only: the file holds beats past MAX_BEATS that are not in it.
    bool tail_left_out = false;
};

/// Reads the recording in `bytes` as read_rr_file reads a file: the beats of the table
/// (`all_beats` false, through `table`, whose contents are replaced), or every beat of the
/// stream (`all_beats` true; `table` then gets the header and patient fields and an empty
/// beat table). The buffers of a read of every beat are kept per thread for the next one.
/// Throws std::bad_alloc when memory runs out.
Loaded read_bytes(std::string_view bytes, bool all_beats, recording::Recording& table);

/// The beats of `beats` from the first, run by run, as a write of every beat takes them.
/// The source refers to `beats`, which must outlive it.
convert::BeatSource beat_source(const BeatColumns& beats);

}  // namespace rr::python
