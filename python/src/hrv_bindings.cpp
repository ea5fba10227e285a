/*
 * Turns beat columns and the HRV library's results into Python objects. analyse_columns widens the
 * 16-bit intervals and 8-bit classes into 32-bit runs for hrv::Analyser. nn_array marks NN beats
 * with the GIL released, writing into a pooled block that the returned NumPy array owns through a
 * capsule. summary_dict and segments_frame convert a Summary and Segment rows, mapping empty
 * values to None, NaN or pandas <NA>, and decode patient texts from code page 932. segments_frame
 * loads pandas through import_pandas, which rewords a failed import as an ImportError naming its
 * caller.
 */
#include "python/src/hrv_bindings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "python/src/block_pool.h"
#include "recording/beat_class.h"

namespace py = pybind11;

namespace rr::python {

namespace {

// Beats handed to the analyser at a time.
constexpr std::size_t kRunBeats = 4096;

// An empty optional becomes None, so the caller never has to pick a sentinel value.
py::object number(const std::optional<double>& v) {
    return v ? py::object(py::float_(*v)) : py::object(py::none());
}

py::object number(const std::optional<std::int64_t>& v) {
    return v ? py::object(py::int_(*v)) : py::object(py::none());
}

py::str cp932(std::string_view bytes) {
    // With "replace", bytes that do not decode become U+FFFD instead of raising. A null result
    // therefore means some other Python error is already set.
    PyObject* text =
        PyUnicode_Decode(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "cp932", "replace");
    if (text == nullptr) {
        throw py::error_already_set();
    }
    // reinterpret_steal takes over the new reference without adding one, so the string is released
    // exactly once.
    return py::reinterpret_steal<py::str>(text);
}

// A column of doubles with NaN for the empty values.
template <class Get>
py::array_t<double> real_column(const std::vector<hrv::Segment>& rows, Get get) {
    py::array_t<double> a(static_cast<py::ssize_t>(rows.size()));
    double* out = a.mutable_data();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<double> v = get(rows[i]);
        out[i] = v ? *v : std::numeric_limits<double>::quiet_NaN();
    }
    return a;
}

// A column of counts as pandas' nullable Int64, <NA> for the empty values.
template <class Get>
py::object count_column(const py::module_& pandas, const std::vector<hrv::Segment>& rows, Get get) {
    py::array_t<std::int64_t> values(static_cast<py::ssize_t>(rows.size()));
    py::array_t<bool> missing(static_cast<py::ssize_t>(rows.size()));
    std::int64_t* v = values.mutable_data();
    bool* m = missing.mutable_data();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<std::int64_t> x = get(rows[i]);
        // The 0 is only a placeholder, because the mask below marks this slot missing.
        v[i] = x.value_or(0);
        m[i] = !x;
    }
    // IntegerArray treats True in the mask as missing, so those slots read <NA> and the
    // placeholder 0 never shows.
    return pandas.attr("arrays").attr("IntegerArray")(values, missing);
}

}  // namespace

hrv::Analysis analyse_columns(float ms_per_rr_unit, const BeatColumns& beats) {
    hrv::Analyser analyser(ms_per_rr_unit);
    // The Analyser takes int32 spans, so each run is copied here from the narrower columns. Two
    // buffers of 4096 int32 take 32 KiB of stack.
    std::array<std::int32_t, kRunBeats> rr{};
    std::array<std::int32_t, kRunBeats> code{};
    const std::span<const std::uint16_t> intervals = beats.raw_intervals.view();
    const std::span<const std::uint8_t> classes = beats.raw_classes.view();
    for (std::size_t at = 0; at < intervals.size(); at += kRunBeats) {
        // The last run is shorter: 10000 beats go in runs of 4096, 4096 and 1808.
        const std::size_t n = std::min(kRunBeats, intervals.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            rr[i] = intervals[at + i];
            // classes is read at the same positions, so it must be at least as long as intervals.
            code[i] = classes[at + i];
        }
        // first(n) keeps entries left over from a longer earlier run out of the last call.
        analyser.add({std::span(rr).first(n), std::span(code).first(n)});
    }
    return analyser.finish();
}

py::array nn_array(float ms_per_rr_unit, const BeatColumns& beats) {
    const std::size_t n = beats.size();
    auto block = std::make_unique<PooledBlock>(take_block(n));
    auto* const out = reinterpret_cast<bool*>(block->get());
    {
        // No Python object is touched inside this block, which lets other Python threads run while
        // the beats are marked.
        py::gil_scoped_release unlocked;
        hrv::NnMarker marker(ms_per_rr_unit);
        const std::span<const std::uint16_t> intervals = beats.raw_intervals.view();
        const std::span<const std::uint8_t> classes = beats.raw_classes.view();
        for (std::size_t i = 0; i < n; ++i) {
            // The marker carries state from beat to beat, so the beats must go through it once
            // each, in order.
            out[i] = marker.next(intervals[i], classes[i]);
        }
    }
    // When the array's base is freed, the capsule deletes the PooledBlock.
    py::capsule base(block.get(), [](void* p) { delete static_cast<PooledBlock*>(p); });
    // Ownership passes only after the capsule exists, so a throw while building it still frees the
    // block through the unique_ptr.
    block.release();
    // The stride of 1 byte per element matches the bools written into out.
    return py::array(py::dtype::of<bool>(), {static_cast<py::ssize_t>(n)}, {py::ssize_t{1}}, out,
                     base);
}

py::dict summary_dict(const hrv::Summary& s, std::string_view patient_id, std::string_view testdt,
                      std::string_view st_tim) {
    py::dict d;
    d["patient_id"] = cp932(patient_id);
    std::string start;
    // When both texts are empty, start stays ''. Otherwise they are joined by one space, so "a"
    // and "b" give "a b".
    if (!testdt.empty() || !st_tim.empty()) {
        start.append(testdt).append(" ").append(st_tim);
    }
    d["start"] = cp932(start);
    d["beats"] = s.beats;
    d["duration_s"] = number(s.duration_s);
    for (std::size_t c = 0; c < s.count.size(); ++c) {
        // c indexes kBeatClasses, so s.count must have no more than its eight entries. For
        // example, c = 5 gives the key "count_B".
        d[py::str("count_" + std::string(recording::kBeatClasses[c].initial))] = s.count[c];
    }
    d["nn"] = s.nn;
    d["nn_pct"] = number(s.nn_pct);
    d["mean_nn_ms"] = number(s.mean_nn_ms);
    d["sdnn_ms"] = number(s.sdnn_ms);
    d["sdann_ms"] = number(s.sdann_ms);
    d["sdnn_index_ms"] = number(s.sdnn_index_ms);
    d["rmssd_ms"] = number(s.rmssd_ms);
    d["nn50"] = number(s.nn50);
    d["pnn50_pct"] = number(s.pnn50_pct);
    d["hrv_ti"] = number(s.hrv_ti);
    d["mean_hr_bpm"] = number(s.mean_hr_bpm);
    d["spectral_segments"] = number(s.spectral_segments);
    d["vlf_ms2"] = number(s.vlf_ms2);
    d["lf_ms2"] = number(s.lf_ms2);
    d["hf_ms2"] = number(s.hf_ms2);
    d["total_ms2"] = number(s.total_ms2);
    d["lf_hf"] = number(s.lf_hf);
    d["lf_nu"] = number(s.lf_nu);
    d["hf_nu"] = number(s.hf_nu);
    return d;
}

py::module_ import_pandas(const char* what) {
    try {
        return py::module_::import("pandas");
    } catch (py::error_already_set& e) {
        // Only an ImportError is reworded; any other error propagates unchanged.
        if (!e.matches(PyExc_ImportError)) {
            throw;
        }
        // raise_from sets a new ImportError whose cause is the original error.
        py::raise_from(e, PyExc_ImportError,
                       (std::string(what) + " needs pandas, which cannot be imported; install "
                                            "it (Debian: python3-pandas)")
                           .c_str());
        // Throws the error that raise_from just set.
        throw py::error_already_set();
    }
}

py::object segments_frame(const std::vector<hrv::Segment>& rows) {
    const py::module_ pandas = import_pandas("Recording.segments()");
    using S = hrv::Segment;
    const auto n = static_cast<py::ssize_t>(rows.size());
    py::array_t<bool> spectral(n);
    bool* sp = spectral.mutable_data();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        sp[i] = rows[i].spectral;
    }
    py::dict c;
    // segment, start_s and nn are never empty. Wrapping them in optional lets them share the
    // column helpers.
    c["segment"] = count_column(pandas, rows, [](const S& r) { return std::optional(r.segment); });
    c["start_s"] = real_column(rows, [](const S& r) { return std::optional(r.start_s); });
    c["nn"] = count_column(pandas, rows, [](const S& r) { return std::optional(r.nn); });
    c["mean_nn_ms"] = real_column(rows, [](const S& r) { return r.mean_nn_ms; });
    c["sdnn_ms"] = real_column(rows, [](const S& r) { return r.sdnn_ms; });
    c["rmssd_ms"] = real_column(rows, [](const S& r) { return r.rmssd_ms; });
    c["nn50"] = count_column(pandas, rows, [](const S& r) { return r.nn50; });
    c["pnn50_pct"] = real_column(rows, [](const S& r) { return r.pnn50_pct; });
    c["spectral"] = spectral;
    c["vlf_ms2"] = real_column(rows, [](const S& r) { return r.vlf_ms2; });
    c["lf_ms2"] = real_column(rows, [](const S& r) { return r.lf_ms2; });
    c["hf_ms2"] = real_column(rows, [](const S& r) { return r.hf_ms2; });
    c["total_ms2"] = real_column(rows, [](const S& r) { return r.total_ms2; });
    c["lf_hf"] = real_column(rows, [](const S& r) { return r.lf_hf; });
    // The columns come out in the order they were inserted into the dict.
    return pandas.attr("DataFrame")(c);
}

}  // namespace rr::python
