/*
 * Tests reading RR files from in-memory streams: header fields at their offsets, the patient
 * block, beat words split into interval and class, marker records and the end mark, the MAX_BEATS
 * limit, cut files, start offsets outside the file, and a reused Recording. Each file is built by
 * tools::hrv_bytes from an HrvContent, then read by read_rr_file, and the Recording and ReadReport
 * are compared with what the content set. The second half reads the header and patient block alone
 * and then drives a BeatStreamReader run by run. It checks that this gives the same beats, end and
 * count as one whole read.
 */
#include "recording/rr_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/hrv_builder.h"

namespace rr::recording {
namespace {

using tools::beat_word;
using tools::HrvContent;

// Holds the Recording by pointer and the report by value, so one load call can return both.
struct Loaded {
    std::unique_ptr<Recording> rec = std::make_unique<Recording>();
    ReadReport report;
};

// Reads into a Recording the caller owns, so one Recording can be reused across files and any
// state left by an earlier read would show.
ReadReport read_into(Recording& rec, const std::string& bytes) {
    std::istringstream in(bytes);
    return read_rr_file(in, rec);
}

// Reads into a new, empty Recording each time.
Loaded load(const std::string& bytes) {
    Loaded l;
    l.report = read_into(*l.rec, bytes);
    return l;
}

// Gives each header field a value the tests can tell apart, including both ends of the signed
// 32-bit range (2147483647 and -2147483648) and -1. It gives three beats of classes 0, 2 and 7.
// Each patient field is its key plus "-text", which narrow fields cut at their width.
HrvContent full_content() {
    HrvContent s;
    s.reserved_indicator = "RESERVED-IN";  // 11 bytes: fills the field, no NUL
    s.heading_size = 124;
    s.creator_name = "CREATOR";
    s.creator_revision = "2.10";
    s.modifier_name = "MODIFIER";
    s.modifier_revision = "3.1";
    s.rr_sampling_freq = 128.0f;
    s.ms_per_rr_unit = 7.8125f;
    s.data_table_offset = -1;
    s.data_table_length = 2147483647;
    s.freq_info_offset = 1000;
    s.freq_info_length = -2147483647 - 1;
    s.del_mar_applications = "APPS";
    s.words = {beat_word(100, 0), beat_word(96, 2), beat_word(511, 7)};
    for (std::size_t i = 0; i < s.patient.size(); ++i) {
        s.patient[i] = std::string(kPatientKeys[i]) + "-text";
    }
    return s;
}

std::vector<std::pair<int, int>> beats_of(const Recording& rec) {
    std::vector<std::pair<int, int>> out;
    // max with 0 keeps a negative beat_count from becoming a huge size_t in reserve.
    out.reserve(static_cast<std::size_t>(std::max(rec.beats.beat_count, 0)));
    for (int i = 0; i < rec.beats.beat_count; ++i) {
        out.emplace_back(rec.beats.rr_interval[static_cast<std::size_t>(i)],
                         rec.beats.beat_class[static_cast<std::size_t>(i)]);
    }
    return out;
}

// Appends raw beat-stream bytes to a header whose stream starts right after it (offset 91),
// with no patient block.
std::string with_stream(const std::string& stream_bytes) {
    HrvContent s;
    // The stream starts at heading_size + 4, so 87 puts it at 91, right after the header. With no
    // end mark and no patient block written, the appended bytes are all that follows.
    s.heading_size = 87;
    s.end_mark = false;
    s.patient_block = false;
    s.patient_info_offset = -1;
    return tools::hrv_bytes(s) + stream_bytes;
}

// Each word is written as two bytes, low byte first; the byte strings in DecodesBeatWords depend
// on this order.
std::string words_le(std::initializer_list<std::uint16_t> words) {
    std::string out;
    for (auto w : words) {
        tools::put_u16(out, w);
    }
    return out;
}

TEST(RrReader, ReadsEveryHeaderFieldAtItsOffset) {
    const Loaded l = load(tools::hrv_bytes(full_content()));
    const RecordingHeader& h = l.rec->header;
    EXPECT_EQ(h.reserved_indicator.text(), "RESERVED-IN");
    EXPECT_EQ(h.heading_size, 124);
    EXPECT_EQ(h.creator_name.text(), "CREATOR");
    EXPECT_EQ(h.creator_revision.text(), "2.10");
    EXPECT_EQ(h.modifier_name.text(), "MODIFIER");
    EXPECT_EQ(h.modifier_revision.text(), "3.1");
    EXPECT_EQ(h.rr_sampling_freq, 128.0f);
    EXPECT_EQ(h.ms_per_rr_unit, 7.8125f);
    // A 128-byte header (heading size 124 + 4), three 2-byte beat words and a 6-byte end mark put
    // the patient block at 140.
    EXPECT_EQ(h.patient_info_offset, 128 + 3 * 2 + 6);
    EXPECT_EQ(h.data_table_offset, -1);
    EXPECT_EQ(h.data_table_length, 2147483647);
    EXPECT_EQ(h.freq_info_offset, 1000);
    EXPECT_EQ(h.freq_info_length, -2147483647 - 1);
    EXPECT_EQ(h.del_mar_applications.text(), "APPS");
    EXPECT_TRUE(l.report.complete());
}

TEST(RrReader, ReadsThePatientFieldsInFileOrder) {
    const Loaded l = load(tools::hrv_bytes(full_content()));
    const auto fields = patient_fields(l.rec->patient);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kPatientKeys[i]);
        const std::string expected =
            (std::string(kPatientKeys[i]) + "-text").substr(0, fields[i].size());
        // field_text reads the span as text() does, so a long key cut to the field's width is what
        // is expected.
        EXPECT_EQ(field_text(fields[i]), expected);
    }
    EXPECT_EQ(l.rec->patient.age.text(), "age-t");  // 5 bytes wide: full, no NUL
}

TEST(RrReader, HeadingSizeSitsAtAnOddOffsetAndIsSigned) {
    HrvContent s;
    s.heading_size = -1;  // FF FF: the stream starts at 3, inside the header
    std::string bytes = tools::hrv_bytes(s);
    // The heading size lies at bytes 11 and 12, an odd offset, so it cannot be read as an aligned
    // 16-bit value. FF FF has to come back as -1, not 65535.
    EXPECT_EQ(static_cast<unsigned char>(bytes[11]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 0xFF);
    EXPECT_EQ(load(bytes).rec->header.heading_size, -1);
}

TEST(RrReader, DecodesBeatWords) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::pair<int, int>> beats;
    };
    // Word layout: the interval is the low 9 bits and the class the top 3. For example, bytes C8
    // A0 form 0xA0C8: 0x0C8 is 200 and 0xA0C8 >> 13 is 5. A word of FFFF starts a three-word
    // record. FFFF FFFF with any third word is the end mark, and FFFF with any other second word
    // is a marker whose next two words are skipped unread.
    const Case cases[] = {
        {"C8 A0 is interval 200, class 5",
         std::string("\xC8\xA0", 2) + words_le({0xFFFF, 0xFFFF, 0}),
         {{200, 5}}},
        {"05 20 is interval 5, class 1",
         std::string("\x05\x20", 2) + words_le({0xFFFF, 0xFFFF, 0}),
         {{5, 1}}},
        {"unused bits 9-12 are dropped",
         words_le({0x1E00, 0xFFFE, 0xFFFF, 0xFFFF, 0}),
         {{0, 0}, {510, 7}}},
        {"a marker record swallows its two words, even FFFF",
         words_le({0xFFFF, 0x0001, 0xFFFF, 0x0005, 0xFFFF, 0xFFFF, 0x0000}),
         {{5, 0}}},
        {"an end mark first gives no beats", words_le({0xFFFF, 0xFFFF, 0x0000, 0x0005}), {}},
        {"nothing after the end mark is read",
         words_le({0x0007, 0xFFFF, 0xFFFF, 0x1234, 0x0009}),
         {{7, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(with_stream(c.stream));
        EXPECT_EQ(beats_of(*l.rec), c.beats);
        // Each stream here carries its own end mark, because with_stream writes none.
        EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::EndMark);
    }
}

TEST(RrReader, NegativeHeadingSizeDecodesHeaderBytesAsBeats) {
    HrvContent s;
    s.heading_size = -4;  // the stream starts at offset 0
    // At -4 the stream starts at offset 0, so these header bytes decode as beat 5 of class 1 and
    // then an end mark, and reading stops inside the header.
    s.reserved_indicator = std::string("\x05\x20\xFF\xFF\xFF\xFF\x00", 7);
    s.end_mark = false;
    const Loaded l = load(tools::hrv_bytes(s));
    EXPECT_EQ(beats_of(*l.rec), (std::vector<std::pair<int, int>>{{5, 1}}));
    EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::EndMark);
}

TEST(RrReader, StopsAtMaxBeatsAndTellsWhetherBeatsWereLeftOut) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> after;  // words after the MAX_BEATS-th beat
        bool end_mark;
        bool left_out;
    };
    // beats_left_out is set only when a further beat word comes after the limit. Markers, the end
    // mark or the file's end after the MAX_BEATS-th beat leave it false, and then complete() is
    // true even without an end mark.
    const Case cases[] = {
        {"exactly MAX_BEATS, then the end mark", {}, true, false},
        {"exactly MAX_BEATS, then a marker record and the end mark", {0xFFFF, 1, 2}, true, false},
        {"exactly MAX_BEATS, then the end of the file", {}, false, false},
        {"five beats more, then the end mark", std::vector<std::uint16_t>(5, beat_word(9, 0)), true,
         true},
        {"a marker record, then one beat more", {0xFFFF, 1, 2, beat_word(9, 0)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HrvContent content;
        content.words.assign(MAX_BEATS, beat_word(100, 0));
        // A last beat unlike the rest shows that the final slot of the table is filled.
        content.words[MAX_BEATS - 1] = beat_word(42, 4);
        content.words.insert(content.words.end(), c.after.begin(), c.after.end());
        content.end_mark = c.end_mark;
        if (!c.end_mark) {
            // Nothing may follow the stream: the patient block's bytes would read as beats.
            content.patient_block = false;
            content.patient_info_offset = 0;
        }
        const Loaded l = load(tools::hrv_bytes(content));
        EXPECT_EQ(l.rec->beats.beat_count, MAX_BEATS);
        EXPECT_EQ(l.rec->beats.rr_interval[MAX_BEATS - 1], 42);
        EXPECT_EQ(l.rec->beats.beat_class[MAX_BEATS - 1], 4);
        EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::MaxBeats);
        EXPECT_EQ(l.report.beats_left_out, c.left_out);
        EXPECT_EQ(l.report.complete(), !c.left_out);
    }
}

TEST(RrReader, MarkerRecordsDoNotCountTowardMaxBeats) {
    HrvContent s;
    s.words = {0xFFFF, 0x0001, 0x0002};
    // The three marker words come before the beats and take no slot, so all MAX_BEATS beats are
    // still stored.
    s.words.insert(s.words.end(), MAX_BEATS, beat_word(3, 0));
    const Loaded l = load(tools::hrv_bytes(s));
    EXPECT_EQ(l.rec->beats.beat_count, MAX_BEATS);
    EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::MaxBeats);
}

TEST(RrReader, StreamCutShortKeepsTheBeatsDecodedSoFar) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::pair<int, int>> beats;
    };
    const Case cases[] = {
        {"no end mark", words_le({10, 11}), {{10, 0}, {11, 0}}},
        {"a lone last byte adds nothing", words_le({10}) + std::string(1, '\x0B'), {{10, 0}}},
        {"a marker record cut short adds nothing", words_le({10, 0xFFFF, 0x0001}), {{10, 0}}},
        {"an end mark cut short", words_le({10, 0xFFFF, 0xFFFF}), {{10, 0}}},
        {"empty stream", "", {}},
    };
    // A word, record or end mark cut off by the file's end adds nothing, while the whole beats
    // before it stay. The end is EndOfFile and the report is never complete.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(with_stream(c.stream));
        EXPECT_EQ(beats_of(*l.rec), c.beats);
        EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::EndOfFile);
        EXPECT_FALSE(l.report.complete());
    }
}

TEST(RrReader, StartPositionsOutsideTheFile) {
    HrvContent s;
    s.heading_size = -5;  // the stream would start at -1
    // The patient block is 599 bytes, so -599 puts it wholly before the file.
    s.patient_info_offset = -599;
    Loaded l = load(tools::hrv_bytes(s));
    EXPECT_EQ(l.rec->beats.beat_count, 0);
    EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::OutsideFile);
    EXPECT_EQ(l.report.patient, Region::Missing);

    // A stream starting past the file's end ends as EndOfFile, while the negative start above ends
    // as OutsideFile.
    s.heading_size = 32767;  // offset 32771, far past the end of this file
    s.patient_info_offset = 1 << 30;
    s.patient_block = false;
    s.end_mark = false;
    l = load(tools::hrv_bytes(s));
    EXPECT_EQ(l.rec->beats.beat_count, 0);
    EXPECT_EQ(l.report.beat_stream, BeatStreamEnd::EndOfFile);
    EXPECT_EQ(l.report.patient, Region::Missing);
}

// A read has to clear every field of the reused Recording, not only the ones the new file
// supplies.
TEST(RrReader, ANewFileLeavesNothingOfThePreviousOne) {
    auto rec = std::make_unique<Recording>();
    HrvContent first = full_content();
    first.words.assign(5000, beat_word(77, 3));
    read_into(*rec, tools::hrv_bytes(first));
    ASSERT_EQ(rec->beats.beat_count, 5000);
    ASSERT_EQ(rec->patient.p_name.text(), "p_name-text");

    // A complete beat stream whose patient block lies past the end of the file.
    HrvContent second;
    second.words = {beat_word(1, 1), beat_word(2, 2)};
    second.patient_info_offset = 100000;
    second.patient_block = false;
    const ReadReport r = read_into(*rec, tools::hrv_bytes(second));
    // With the patient block missing, every patient field must come back empty rather than keep
    // the first file's text.
    EXPECT_EQ(r.patient, Region::Missing);
    EXPECT_EQ(beats_of(*rec), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    for (auto field : patient_fields(rec->patient)) {
        EXPECT_EQ(field_text(field), "");
    }
    // HRVGEN is what hrv_bytes writes when no creator is set, so the header really came from the
    // second file.
    EXPECT_EQ(rec->header.creator_name.text(), "HRVGEN");
    EXPECT_EQ(rec->header.del_mar_applications.text(), "");  // was "APPS"

    // A file shorter than the header: the missing header bytes read as zero.
    read_into(*rec, tools::hrv_bytes(first));
    // Two bytes fill only the start of reserved_indicator; the header is Cut and every later field
    // reads as zero or empty.
    const ReadReport tiny = read_into(*rec, "AB");
    EXPECT_EQ(tiny.header, Region::Cut);
    EXPECT_EQ(rec->header.reserved_indicator.text(), "AB");
    EXPECT_EQ(rec->header.ms_per_rr_unit, 0.0f);
    EXPECT_EQ(rec->header.creator_name.text(), "");
    EXPECT_EQ(rec->patient.report.text(), "");
}

TEST(RrReader, PatientBlockCutShortKeepsWhatItHas) {
    HrvContent s = full_content();
    std::string bytes = tools::hrv_bytes(s);
    // The patient block is the last 599 bytes, so this keeps its 4 unnamed bytes, the 22-byte
    // report field and the first 5 bytes of doc.
    bytes.resize(bytes.size() - 599 + 4 + 22 + 5);  // report whole, 5 bytes of doc
    const Loaded l = load(bytes);
    EXPECT_EQ(l.report.patient, Region::Cut);
    EXPECT_EQ(l.rec->patient.report.text(), "report-text");
    EXPECT_EQ(l.rec->patient.doc.text(), "doc-t");
    EXPECT_EQ(l.rec->patient.p_name.text(), "");
}

TEST(RrReader, KeepsSignallingNanBitsOfTheScale) {
    HrvContent s;
    std::string bytes = tools::hrv_bytes(s);
    const std::string snan("\x01\x00\x80\x7F", 4);  // exponent all ones, top fraction bit clear
    // Offset 55 is where the scale lies, as the read-back into ms_per_rr_unit shows.
    bytes.replace(55, 4, snan);
    const Loaded l = load(bytes);
    // The bits are compared through bit_cast because a NaN never compares equal as a float.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(l.rec->header.ms_per_rr_unit), 0x7F800001u);
}

// Every prefix of a valid file reads without fault, with a report that says it was cut.
TEST(RrReader, TruncationSweep) {
    // The same Recording is reused for each prefix, from 0 bytes up to one short of the whole
    // file. No prefix may report complete or hold more than the file's three beats.
    const std::string bytes = tools::hrv_bytes(full_content());
    auto rec = std::make_unique<Recording>();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const ReadReport r = read_into(*rec, bytes.substr(0, n));
        EXPECT_FALSE(r.complete());
        EXPECT_LE(rec->beats.beat_count, 3);
    }
    EXPECT_TRUE(read_into(*rec, bytes).complete());
}

// ---- Beat streams read run by run, for recordings converted as they are read ----

struct Streamed {
    // The beats handed out, the end the reader reported and its own count of beats, filled by
    // stream_in_runs.
    std::vector<std::pair<int, int>> beats;
    BeatStreamEnd end{};
    std::int64_t counted = 0;
};

// The beats of `bytes` read through a BeatStreamReader in runs of `run` beats.
Streamed stream_in_runs(const std::string& bytes, std::size_t run) {
    std::istringstream in(bytes);
    auto rec = std::make_unique<Recording>();
    (void)read_rr_header_and_patient(in, *rec);
    BeatStreamReader reader(in, rec->header);
    std::vector<std::int32_t> rr(run);
    std::vector<std::int32_t> cls(run);
    Streamed s;
    for (;;) {
        const std::size_t n = reader.read(rr, cls);
        for (std::size_t i = 0; i < n; ++i) {
            s.beats.emplace_back(rr[i], cls[i]);
        }
        // A run that comes back short ends the loop. A full run loops once more, and that read
        // returns 0.
        if (n < run) {
            break;
        }
    }
    EXPECT_TRUE(reader.ended());
    s.end = reader.end();
    s.counted = reader.beats();
    return s;
}

TEST(BeatStreamReader, RunsOfAnySizeGiveTheBeatsAndEndOfAWholeRead) {
    // A marker record whose two further words lie in the next 8 KiB of the input, and beats
    // on both sides of it.
    std::vector<std::uint16_t> across(4095, beat_word(20, 1));
    across.insert(across.end(), {0xFFFF, 0x0001, 0xFFFF});
    across.insert(across.end(), 3000, beat_word(21, 2));
    HrvContent long_stream;
    long_stream.words = across;
    HrvContent negative_start;
    negative_start.heading_size = -5;
    HrvContent past_end;
    past_end.heading_size = 32767;
    past_end.end_mark = false;
    past_end.patient_block = false;

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"beats, markers and the end mark", tools::hrv_bytes(full_content())},
        {"a marker swallowing FFFF",
         with_stream(words_le({0xFFFF, 0x0001, 0xFFFF, 0x0005, 0xFFFF, 0xFFFF, 0x0000, 0x0007}))},
        {"a record across the input's buffer", tools::hrv_bytes(long_stream)},
        {"no end mark", with_stream(words_le({10, 11, 0x1E00, 0xFFFE}))},
        {"a lone last byte", with_stream(words_le({10}) + std::string(1, '\x0B'))},
        {"a marker record cut short", with_stream(words_le({10, 0xFFFF, 0x0001}))},
        {"an end mark cut short", with_stream(words_le({10, 0xFFFF, 0xFFFF}))},
        {"empty stream", with_stream("")},
        {"starting before the file", tools::hrv_bytes(negative_start)},
        {"starting past the end", tools::hrv_bytes(past_end)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        const Loaded whole = load(c.bytes);
        for (const std::size_t run : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                      std::size_t{4095}, std::size_t{4096}, std::size_t{10000}}) {
            SCOPED_TRACE(std::string(c.name) + ", runs of " + std::to_string(run));
            const Streamed s = stream_in_runs(c.bytes, run);
            // Whatever the run size, beats, end and count must equal those of read_rr_file,
            // including for empty and out-of-file starts.
            EXPECT_EQ(s.beats, beats_of(*whole.rec));
            EXPECT_EQ(s.end, whole.report.beat_stream);
            EXPECT_EQ(s.counted, static_cast<std::int64_t>(s.beats.size()));
        }
    }
}

TEST(BeatStreamReader, GoesOnPastTheTablesMaxBeats) {
    // A 48-hour recording's worth, with patient-event markers among the beats.
    constexpr std::int32_t kBeats = MAX_BEATS + 50001;
    HrvContent s = full_content();
    s.words.clear();
    for (std::int32_t i = 0; i < kBeats; ++i) {
        if (i % 20000 == 7) {
            s.words.insert(s.words.end(), {0xFFFF, 0x0001, static_cast<std::uint16_t>(i / 60)});
        }
        // Interval i % 512 and class i % 8 let any beat's index be checked from its value.
        s.words.push_back(beat_word(i % 512, i % 8));
    }
    const std::string bytes = tools::hrv_bytes(s);

    const Streamed all = stream_in_runs(bytes, 4096);
    ASSERT_EQ(all.beats.size(), static_cast<std::size_t>(kBeats));
    EXPECT_EQ(all.end, BeatStreamEnd::EndMark);
    // Indices on both sides of MAX_BEATS show no beat is lost or repeated at the table's limit.
    for (const std::int32_t i : {0, MAX_BEATS - 1, MAX_BEATS, kBeats - 1}) {
        EXPECT_EQ(all.beats[static_cast<std::size_t>(i)], std::make_pair(i % 512, i % 8)) << i;
    }

    // Beats no longer wanted are counted on to the end all the same.
    std::istringstream in(bytes);
    auto rec = std::make_unique<Recording>();
    const ReadReport report = read_rr_header_and_patient(in, *rec);
    EXPECT_TRUE(report.header == Region::Complete && report.patient == Region::Complete);
    BeatStreamReader reader(in, rec->header);
    std::vector<std::int32_t> rr(1000);
    std::vector<std::int32_t> cls(1000);
    ASSERT_EQ(reader.read(rr, cls), 1000u);
    // skip_to_end counts the rest of the beats without handing them out, so beats() reaches kBeats
    // and a later read returns 0.
    reader.skip_to_end();
    EXPECT_TRUE(reader.ended());
    EXPECT_EQ(reader.end(), BeatStreamEnd::EndMark);
    EXPECT_EQ(reader.beats(), kBeats);
    EXPECT_EQ(reader.read(rr, cls), 0u);
}

TEST(BeatStreamReader, ReadsNoWordPastTheLastBeatItHandsOut) {
    // Three beats fill the run: what follows them is not looked at until the next read.
    std::istringstream in(with_stream(words_le({1, 2, 3, 0xFFFF, 0xFFFF, 0x0000, 4})));
    auto rec = std::make_unique<Recording>();
    (void)read_rr_header_and_patient(in, *rec);
    BeatStreamReader reader(in, rec->header);
    std::vector<std::int32_t> rr(3);
    std::vector<std::int32_t> cls(3);
    // The reader has not yet read the words after the third beat, so it does not know the stream
    // ends.
    EXPECT_EQ(reader.read(rr, cls), 3u);
    EXPECT_FALSE(reader.ended());
    // beat_follows reads ahead, meets the end mark, and so ends the stream.
    EXPECT_FALSE(reader.beat_follows());  // the end mark comes first
    EXPECT_TRUE(reader.ended());
    EXPECT_EQ(reader.end(), BeatStreamEnd::EndMark);
    EXPECT_EQ(reader.beats(), 3);
}

// Every header field and patient byte, to compare two reads.
std::string fields_of(const Recording& rec) {
    const RecordingHeader& h = rec.header;
    std::string out;
    // Each value goes in as raw bytes, so two reads compare equal only when every byte matches.
    const auto add = [&out](const auto& v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    add(h.reserved_indicator.bytes);
    add(h.heading_size);
    add(h.creator_name.bytes);
    add(h.creator_revision.bytes);
    add(h.modifier_name.bytes);
    add(h.modifier_revision.bytes);
    // Floats go in as bit patterns, so NaN scales compare by their bits.
    add(std::bit_cast<std::uint32_t>(h.rr_sampling_freq));
    add(std::bit_cast<std::uint32_t>(h.ms_per_rr_unit));
    add(h.patient_info_offset);
    add(h.data_table_offset);
    add(h.data_table_length);
    add(h.freq_info_offset);
    add(h.freq_info_length);
    add(h.del_mar_applications.bytes);
    for (const auto field : patient_fields(rec.patient)) {
        out.append(field.data(), field.size());
    }
    return out;
}

TEST(RrReader, HeaderAndPatientAloneAreThoseOfAWholeRead) {
    HrvContent no_patient;
    no_patient.patient_info_offset = 1 << 20;
    no_patient.patient_block = false;
    const std::string whole = tools::hrv_bytes(full_content());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"whole file", whole},
        {"patient block cut", whole.substr(0, whole.size() - 500)},
        {"no patient block", tools::hrv_bytes(no_patient)},
        {"header cut", whole.substr(0, 30)},
        {"empty file", ""},
    };
    auto streamed = std::make_unique<Recording>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier file left is replaced as a whole read replaces it.
        read_into(*streamed, whole);
        // Before each case the Recording holds the whole file with its beats, so anything the
        // partial read fails to replace would show.
        std::istringstream in(c.bytes);
        const ReadReport part = read_rr_header_and_patient(in, *streamed);
        const Loaded full = load(c.bytes);
        EXPECT_EQ(fields_of(*streamed), fields_of(*full.rec));
        EXPECT_EQ(part.header, full.report.header);
        EXPECT_EQ(part.patient, full.report.patient);
        // Reading the header and patient block alone still empties the beat table that the whole
        // read left behind.
        EXPECT_EQ(streamed->beats.beat_count, 0);
    }
}

}  // namespace
}  // namespace rr::recording
