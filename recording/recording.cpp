/*
 * Exposes the 23 patient fields as byte spans of their full widths, in file order, so that readers
 * and writers can loop over them. A single template serves both the mutable and the const
 * overload.
 */
#include "recording/recording.h"

namespace rr::recording {

namespace {

template <class Patient, class Span>
std::array<Span, kPatientFieldCount> fields_of(Patient& p) {
    // The order must match kPatientKeys and the file, because read_patient copies the block into
    // these spans one after another.
    return {p.report.bytes,   p.doc.bytes,    p.p_name.bytes, p.street.bytes,  p.city.bytes,
            p.phone.bytes,    p.id.bytes,     p.dob.bytes,    p.age.bytes,     p.sex.bytes,
            p.height.bytes,   p.weight.bytes, p.rprtdt.bytes, p.testdt.bytes,  p.indk.bytes,
            p.meds.bytes,     p.st_tim.bytes, p.mode.bytes,   p.version.bytes, p.hospital.bytes,
            p.h_street.bytes, p.h_city.bytes, p.h_phone.bytes};
}

}  // namespace

std::array<std::span<char>, kPatientFieldCount> patient_fields(PatientInfo& p) {
    return fields_of<PatientInfo, std::span<char>>(p);
}

std::array<std::span<const char>, kPatientFieldCount> patient_fields(const PatientInfo& p) {
    return fields_of<const PatientInfo, std::span<const char>>(p);
}

}  // namespace rr::recording
