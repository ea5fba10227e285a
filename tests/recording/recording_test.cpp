/*
 * Checks the fixed tables of the recording model: that each beat class code from 0 to 7 maps back
 * to itself with its full name and one-letter initial, that a fixed-width text field reads up to
 * its first NUL or its full width, and that patient_fields gives spans over the patient block's
 * named fields in file order.
 */
#include "recording/recording.h"

#include <gtest/gtest.h>

namespace rr::recording {
namespace {

TEST(BeatClassTable, CodesNamesAndInitials) {
    const char* names[] = {"NORMAL", "OTHER",    "VE",      "UNCLASSIFIED",
                           "SVE",    "NON_BEAT", "UNKNOWN", "ARTIFACT"};
    const char* initials[] = {"N", "O", "V", "U", "S", "B", "K", "A"};
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        // The lookup is by integer code, and info.code must give that same code back, so the
        // table's order has to follow the codes.
        const BeatClassInfo& info = beat_class_info(code);
        EXPECT_EQ(static_cast<int>(info.code), code);
        EXPECT_EQ(info.full_name, names[code]);
        EXPECT_EQ(info.initial, initials[code]);
    }
}

TEST(TextField, StopsAtFirstNulOrAtItsWidth) {
    TextField<5> f;
    EXPECT_EQ(f.text(), "");
    // The NUL at index 2 ends the text, so "cd" after it is never read.
    f.bytes = {'a', 'b', '\0', 'c', 'd'};
    EXPECT_EQ(f.text(), "ab");
    // With no NUL in any of the five bytes the text is the whole width; text() needs no
    // terminator.
    f.bytes = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(f.text(), "abcde");
}

TEST(PatientFields, AreTheNamedFieldsInFileOrder) {
    auto rec = std::make_unique<Recording>();
    auto fields = patient_fields(rec->patient);
    ASSERT_EQ(fields.size(), kPatientKeys.size());
    // The spans point into the Recording's own bytes, not into copies, so a write through a span
    // changes the patient block.
    EXPECT_EQ(fields[0].data(), rec->patient.report.bytes.data());
    EXPECT_EQ(fields[2].data(), rec->patient.p_name.bytes.data());
    EXPECT_EQ(fields[8].size(), 5u);  // age
    EXPECT_EQ(fields[22].data(), rec->patient.h_phone.bytes.data());
    // The widths must add up to the block's layout, so adding or resizing a field changes the 595.
    std::size_t total = 0;
    for (auto f : fields) {
        total += f.size();
    }
    EXPECT_EQ(total, 595u);  // the patient block less its 4 unnamed leading bytes
}

}  // namespace
}  // namespace rr::recording
