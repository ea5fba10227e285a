// Writes a small seed corpus for the reader fuzzer into the folder given as argument:
// files that reach marker records, the end mark, short patient blocks and odd scales.

#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "tools/hrv_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds FOLDER\n";
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    auto emit = [&](const std::string& bytes) {
        std::ofstream(dir + "/seed-" + std::to_string(n++), std::ios::binary) << bytes;
    };
    using rr::tools::beat_word;
    rr::tools::HrvContent s;
    s.words = {beat_word(100, 0), 0xFFFF, 0x0001, 0xFFFF, beat_word(96, 2), beat_word(0, 7)};
    s.patient[2] = "A&B\r\nname";
    emit(rr::tools::hrv_bytes(s));
    s.heading_size = -4;
    emit(rr::tools::hrv_bytes(s));
    s.heading_size = 87;
    s.end_mark = false;
    s.patient_info_offset = 40;
    emit(rr::tools::hrv_bytes(s));
    s.ms_per_rr_unit = std::numeric_limits<float>::infinity();
    s.end_mark = true;
    emit(rr::tools::hrv_bytes(s));
    s.ms_per_rr_unit = std::numeric_limits<float>::signaling_NaN();
    emit(rr::tools::hrv_bytes(s));
    s.ms_per_rr_unit = -3.90625f;
    s.words.assign(1500, beat_word(3, 4));
    emit(rr::tools::hrv_bytes(s).substr(0, 2000));
    return 0;
}
