#include "recording/rr_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Layout of an R-R data file, little-endian, packed without padding.
//
//   offset  width  field
//   ------  -----  ---------------------------------------------------------
//        0     11  reserved_indicator     text
//       11      2  heading_size           int16 (the beat stream starts at heading_size + 4)
//       13     13  creator_name           text
//       26      6  creator_revision       text
//       32     13  modifier_name          text
//       45      6  modifier_revision      text
//       51      4  rr_sampling_freq       float32
//       55      4  ms_per_rr_unit         float32
//       59      4  patient_info_offset    int32 (where the patient block starts)
//       63      4  data_table_offset      int32 (shown only)
//       67      4  data_table_length      int32 (shown only)
//       71      4  freq_info_offset       int32 (shown only)
//       75      4  freq_info_length       int32 (shown only)
//       79     12  del_mar_applications   text
//
// Beat stream: 16-bit words. A word other than FFFF is one beat: bits 0-8 the R-R
// interval in units of ms_per_rr_unit, bits 13-15 the beat class, bits 9-12 unused.
// FFFF starts a marker record of three words; FFFF FFFF xxxx is the end mark, any other
// marker record is passed over whole (its two further words are never beats).
//
// Patient block at patient_info_offset: 3 reserved bytes, 1 flag byte, then the 23
// patient texts in file order (595 bytes).

namespace rr::recording {

namespace {

constexpr std::size_t kHeaderSize = 91;
constexpr std::size_t kPatientBlockSize = 599;
constexpr std::size_t kPatientSkip = 4;  // patient_reserved (3) and patient_flag (1)
constexpr std::uint16_t kMarkerWord = 0xFFFF;

Region region_read(std::size_t got, std::size_t wanted) {
    if (got == 0) {
        return Region::Missing;
    }
    return got < wanted ? Region::Cut : Region::Complete;
}

// Reads up to `n` bytes from absolute offset `pos`; returns how many arrived.
std::size_t read_at(std::istream& in, std::streamoff pos, char* dst, std::size_t n) {
    in.clear();
    if (!in.seekg(pos, std::ios::beg)) {
        in.clear();
        return 0;
    }
    in.read(dst, static_cast<std::streamsize>(n));
    const auto got = static_cast<std::size_t>(in.gcount());
    in.clear();
    return got;
}

// Decodes fields one after the other from a byte buffer.
class FieldCursor {
public:
    explicit FieldCursor(const unsigned char* p) : p_(p) {}

    template <std::size_t W>
    void text(TextField<W>& f) {
        std::memcpy(f.bytes.data(), p_, W);
        p_ += W;
    }
    void text(std::span<char> f) {
        std::memcpy(f.data(), p_, f.size());
        p_ += f.size();
    }
    std::uint32_t u32() {
        const std::uint32_t v = std::uint32_t{p_[0]} | std::uint32_t{p_[1]} << 8 |
                                std::uint32_t{p_[2]} << 16 | std::uint32_t{p_[3]} << 24;
        p_ += 4;
        return v;
    }
    std::int16_t i16() {
        const auto v = static_cast<std::uint16_t>(p_[0] | p_[1] << 8);
        p_ += 2;
        return static_cast<std::int16_t>(v);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    void skip(std::size_t n) { p_ += n; }

private:
    const unsigned char* p_;
};

// Hands out the beat stream word by word from a fixed buffer.
class WordSource {
public:
    WordSource(std::istream& in, std::streamoff start) : in_(in) {
        in_.clear();
        if (!in_.seekg(start, std::ios::beg)) {
            in_.clear();
            eof_ = true;
        }
    }

    bool next(std::uint16_t& w) {
        if (end_ - pos_ < 2 && !refill()) {
            return false;
        }
        w = static_cast<std::uint16_t>(buf_[pos_] | buf_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }

private:
    bool refill() {
        if (eof_) {
            return false;
        }
        const std::size_t left = end_ - pos_;  // 0 or 1 byte of a word split by the buffer
        std::memmove(buf_, buf_ + pos_, left);
        in_.read(reinterpret_cast<char*>(buf_ + left),
                 static_cast<std::streamsize>(sizeof buf_ - left));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (got < sizeof buf_ - left) {
            eof_ = true;
            in_.clear();
        }
        pos_ = 0;
        end_ = left + got;
        return end_ >= 2;
    }

    std::istream& in_;
    unsigned char buf_[8192];
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

// After a full table: whether another beat word comes before the end mark. Only the
// report hears of it; the Recording keeps MAX_BEATS beats either way.
bool beat_follows(WordSource& words) {
    std::uint16_t w = 0;
    while (words.next(w)) {
        if (w != kMarkerWord) {
            return true;
        }
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        if (!words.next(first) || !words.next(second) || first == kMarkerWord) {
            return false;
        }
    }
    return false;
}

BeatStreamEnd read_beats(std::istream& in, std::streamoff start, BeatTable& beats, bool& left_out) {
    beats.beat_count = 0;
    if (start < 0) {
        return BeatStreamEnd::OutsideFile;
    }
    WordSource words(in, start);
    std::uint16_t w = 0;
    while (beats.beat_count < MAX_BEATS) {
        if (!words.next(w)) {
            return BeatStreamEnd::EndOfFile;
        }
        if (w == kMarkerWord) {
            std::uint16_t first = 0;
            std::uint16_t second = 0;
            if (!words.next(first) || !words.next(second)) {
                return BeatStreamEnd::EndOfFile;  // a record cut short adds nothing
            }
            if (first == kMarkerWord) {
                return BeatStreamEnd::EndMark;
            }
            continue;
        }
        const auto i = static_cast<std::size_t>(beats.beat_count);
        beats.rr_interval[i] = w & 0x01FF;
        beats.beat_class[i] = (w >> 13) & 7;
        ++beats.beat_count;
    }
    left_out = beat_follows(words);
    return BeatStreamEnd::MaxBeats;
}

}  // namespace

ReadReport read_rr_file(std::istream& in, Recording& rec) {
    ReadReport report;

    // Bytes the file does not supply read as zero: nothing of an earlier file survives.
    unsigned char header[kHeaderSize] = {};
    report.header =
        region_read(read_at(in, 0, reinterpret_cast<char*>(header), kHeaderSize), kHeaderSize);
    RecordingHeader& h = rec.header;
    FieldCursor hc(header);
    hc.text(h.reserved_indicator);
    h.heading_size = hc.i16();
    hc.text(h.creator_name);
    hc.text(h.creator_revision);
    hc.text(h.modifier_name);
    hc.text(h.modifier_revision);
    h.rr_sampling_freq = hc.f32();
    h.ms_per_rr_unit = hc.f32();
    h.patient_info_offset = hc.i32();
    h.data_table_offset = hc.i32();
    h.data_table_length = hc.i32();
    h.freq_info_offset = hc.i32();
    h.freq_info_length = hc.i32();
    hc.text(h.del_mar_applications);

    // Formed in 32 bits as the file defines it: 32767 + 4 is 32771, -32768 + 4 is negative.
    const std::int32_t beat_start = std::int32_t{h.heading_size} + 4;
    report.beat_stream = read_beats(in, beat_start, rec.beats, report.beats_left_out);

    unsigned char patient[kPatientBlockSize] = {};
    std::size_t got = 0;
    if (h.patient_info_offset >= 0) {
        got =
            read_at(in, h.patient_info_offset, reinterpret_cast<char*>(patient), kPatientBlockSize);
    }
    report.patient = region_read(got, kPatientBlockSize);
    FieldCursor pc(patient);
    pc.skip(kPatientSkip);
    for (std::span<char> field : patient_fields(rec.patient)) {
        pc.text(field);
    }
    return report;
}

}  // namespace rr::recording
