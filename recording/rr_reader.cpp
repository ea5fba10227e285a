#include "recording/rr_reader.h"

#include <algorithm>
#include <array>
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

// Bytes the file does not supply read as zero: nothing of an earlier file survives.
Region read_header(std::istream& in, RecordingHeader& h) {
    unsigned char header[kHeaderSize] = {};
    const Region region =
        region_read(read_at(in, 0, reinterpret_cast<char*>(header), kHeaderSize), kHeaderSize);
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
    return region;
}

Region read_patient(std::istream& in, std::int32_t offset, PatientInfo& p) {
    unsigned char patient[kPatientBlockSize] = {};
    std::size_t got = 0;
    if (offset >= 0) {
        got = read_at(in, offset, reinterpret_cast<char*>(patient), kPatientBlockSize);
    }
    FieldCursor pc(patient);
    pc.skip(kPatientSkip);
    for (std::span<char> field : patient_fields(p)) {
        pc.text(field);
    }
    return region_read(got, kPatientBlockSize);
}

}  // namespace

BeatStreamReader::BeatStreamReader(std::istream& in, const RecordingHeader& header) : in_(in) {
    // Formed in 32 bits as the file defines it: 32767 + 4 is 32771, -32768 + 4 is negative.
    const std::int32_t start = std::int32_t{header.heading_size} + 4;
    if (start < 0) {
        ended_ = true;
        end_ = BeatStreamEnd::OutsideFile;
        return;
    }
    in_.clear();
    if (!in_.seekg(start, std::ios::beg)) {
        in_.clear();
        eof_ = true;
    }
}

bool BeatStreamReader::refill() {
    if (eof_) {
        return false;
    }
    const std::size_t left = fill_ - pos_;  // 0 or 1 byte of a word split by the buffer
    std::memmove(buf_, buf_ + pos_, left);
    in_.read(reinterpret_cast<char*>(buf_ + left),
             static_cast<std::streamsize>(sizeof buf_ - left));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (got < sizeof buf_ - left) {
        eof_ = true;
        in_.clear();
    }
    pos_ = 0;
    fill_ = left + got;
    return fill_ >= 2;
}

inline bool BeatStreamReader::next(std::uint16_t& w) {
    if (fill_ - pos_ < 2 && !refill()) {
        return false;
    }
    w = static_cast<std::uint16_t>(buf_[pos_] | buf_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
}

inline bool BeatStreamReader::next_beat(std::uint16_t& w) {
    if (ended_) {
        return false;
    }
    for (;;) {
        if (!next(w)) {
            break;
        }
        if (w != kMarkerWord) {
            ++beats_;
            return true;
        }
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        if (!next(first) || !next(second)) {
            break;  // a record cut short adds nothing
        }
        if (first == kMarkerWord) {
            ended_ = true;
            end_ = BeatStreamEnd::EndMark;
            return false;
        }
    }
    ended_ = true;
    end_ = BeatStreamEnd::EndOfFile;
    return false;
}

std::size_t BeatStreamReader::read(std::span<std::int32_t> rr_interval,
                                   std::span<std::int32_t> beat_class) {
    const std::size_t wanted = std::min(rr_interval.size(), beat_class.size());
    std::size_t n = 0;
    std::uint16_t w = 0;
    while (n < wanted && next_beat(w)) {
        rr_interval[n] = w & 0x01FF;
        beat_class[n] = (w >> 13) & 7;
        ++n;
    }
    return n;
}

void BeatStreamReader::skip_to_end() {
    std::uint16_t w = 0;
    while (next_beat(w)) {
    }
}

bool BeatStreamReader::beat_follows() {
    std::uint16_t w = 0;
    if (!next_beat(w)) {
        return false;
    }
    --beats_;  // only looked at: the beat was not handed out
    return true;
}

ReadReport read_rr_file(std::istream& in, Recording& rec) {
    ReadReport report;
    report.header = read_header(in, rec.header);

    BeatTable& beats = rec.beats;
    BeatStreamReader stream(in, rec.header);
    const std::size_t n = stream.read(beats.rr_interval, beats.beat_class);
    beats.beat_count = static_cast<std::int32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        report.table_units += stored_interval(beats.rr_interval[i]);
    }
    report.total_units = report.table_units;
    if (stream.ended()) {
        report.beat_stream = stream.end();
    } else {
        // A full table: only the report hears of the beats after it, counted and not kept,
        // so that a warning can say how much was left out.
        report.beat_stream = BeatStreamEnd::MaxBeats;
        std::array<std::int32_t, 4096> rr{};
        std::array<std::int32_t, 4096> cls{};
        while (const std::size_t got = stream.read(rr, cls)) {
            report.beats_left_out = true;
            for (std::size_t i = 0; i < got; ++i) {
                report.total_units += stored_interval(rr[i]);
            }
        }
    }
    report.total_beats = stream.beats();

    report.patient = read_patient(in, rec.header.patient_info_offset, rec.patient);
    return report;
}

ReadReport read_rr_header_and_patient(std::istream& in, Recording& rec) {
    ReadReport report;
    report.header = read_header(in, rec.header);
    rec.beats.beat_count = 0;
    report.patient = read_patient(in, rec.header.patient_info_offset, rec.patient);
    return report;
}

}  // namespace rr::recording
