// brindor for Python: read() and the Recording over the same pipeline as hrv2csv and the
// window, so that a script sees the beats the converter sees and writes the files it writes.
//
// The interpreter is held only to take the arguments and to build the result: the read,
// the columns and the write run without it, so that threads read and write side by side.

// clang-format off
// Python's header first, as it requires: it sets macros that standard headers read.
#include <pybind11/pybind11.h>
#include <pybind11/numpy.h>
// clang-format on

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "convert/analyse.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "convert/recording_storage.h"
#include "english/words.h"
#include "fileio/same_file.h"
#include "python/src/all_beats.h"
#include "python/src/beat_arrays.h"
#include "python/src/hrv_bindings.h"
#include "recording/beat_class.h"
#include "recording/recording.h"

namespace py = pybind11;

namespace rr::python {

namespace {

using convert::Problem;

// brindor.NotRegularFileError, made when the module is loaded.
PyObject* g_not_regular_file = nullptr;

// A path argument: what the file layer opens, and how exceptions name it (os.fspath() of
// the argument, str or bytes, as Python's own open() names it).
struct PathArg {
    std::filesystem::path native;
    py::object shown;
};

PathArg path_arg(const py::handle& path) {
    const py::module_ os = py::module_::import("os");
    PathArg a;
    a.shown = os.attr("fspath")(path);  // TypeError for anything that is no path
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        // The bytes the system takes: also names that are no valid UTF-8 reach their file.
        auto bytes = os.attr("fsencode")(a.shown).cast<std::string>();
        if (bytes.find('\0') != std::string::npos) {
            // The system would take the name up to the NUL: another file than the one named.
            throw py::value_error("embedded null byte");
        }
        a.native = std::move(bytes);
    } else {
        auto wide = os.attr("fsdecode")(a.shown).cast<std::wstring>();
        if (wide.find(L'\0') != std::wstring::npos) {
            throw py::value_error("embedded null character");
        }
        a.native = std::move(wide);
    }
    return a;
}

// Raises type(errno, reason, filename[, filename2]): OSError itself becomes the subclass of
// the error number (FileNotFoundError, IsADirectoryError ...), as in Python's own calls.
[[noreturn]] void raise_os_error(PyObject* type, int error_number, const std::string& reason,
                                 const py::object& filename,
                                 const py::object& filename2 = py::none()) {
    const py::object error = py::reinterpret_borrow<py::object>(type)(
        error_number, reason, filename, py::none(), filename2);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// The system's error number of a failure the file layer reports.
int error_number(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        return error.value();
    }
    return EIO;
}

[[noreturn]] void raise_read_failure(const convert::Result& r, const PathArg& path) {
    switch (r.problem) {
        case Problem::InputNotRegular:
            if (py::module_::import("os").attr("path").attr("isdir")(path.shown).cast<bool>()) {
                raise_os_error(
                    PyExc_OSError, EISDIR,
                    english::system_reason(std::make_error_code(std::errc::is_a_directory)),
                    path.shown);
            }
            // A FIFO, a device, a socket: no error number says so, and reading one could
            // block forever or never end.
            raise_os_error(g_not_regular_file, EINVAL, english::failure_reason(r, {}), path.shown);
        case Problem::CannotOpenInput:
            raise_os_error(PyExc_OSError, error_number(r.error), english::system_reason(r.error),
                           path.shown);
        case Problem::OutOfMemory:
            throw std::bad_alloc();
        default:
            throw std::runtime_error(english::failure_reason(r, {}));
    }
}

[[noreturn]] void raise_write_failure(const convert::Result& r, const PathArg& target,
                                      const py::object& input) {
    switch (r.problem) {
        case Problem::InvalidOperation:
            throw py::value_error(english::failure_reason(r, {}));
        case Problem::WouldOverwriteInput:
            // The target is the recording's own file by some name: refused before anything
            // was written, as an existing file that must not be replaced.
            raise_os_error(PyExc_OSError, EEXIST, english::failure_reason(r, {}), target.shown,
                           input);
        case Problem::OutputNotRegular:
            raise_os_error(g_not_regular_file, EINVAL, "not a regular file", target.shown);
        case Problem::CannotCreateOutput:
        case Problem::WriteFailed:
            raise_os_error(PyExc_OSError, error_number(r.error), english::system_reason(r.error),
                           target.shown);
        case Problem::OutOfMemory:
            throw std::bad_alloc();
        default:
            throw std::runtime_error(english::failure_reason(r, {}));
    }
}

// The Recording that a read fills or a write takes, one per thread and kept: its 1.6 MB of
// beat tables are then zeroed once, not on every call. A read replaces it whole, and a
// write fills the entries it writes.
recording::Recording& scratch_recording() {
    thread_local const convert::RecordingPtr rec = convert::make_recording();
    return *rec;
}

py::str cp932_text(std::string_view bytes) {
    PyObject* text =
        PyUnicode_Decode(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "cp932", "replace");
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

// A read-only NumPy view of one column; the capsule keeps all columns alive while any view
// of them is. Read-only, because the arrays are the recording as read, which its writes
// take: a script that changes values works on a copy.
template <class T>
py::array column_view(const std::shared_ptr<const BeatColumns>& owner, const Column<T>& column,
                      const py::dtype& dtype) {
    using Keep = std::shared_ptr<const BeatColumns>;
    auto keep = std::make_unique<Keep>(owner);
    py::capsule base(keep.get(), [](void* p) { delete static_cast<Keep*>(p); });
    keep.release();
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(column.size)};
    const std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(sizeof(T))};
    py::array view(dtype, shape, strides, column.values, base);
    view.attr("setflags")(py::arg("write") = false);
    return view;
}

py::dict class_names() {
    py::dict names;
    for (const recording::BeatClassInfo& c : recording::kBeatClasses) {
        names[py::str(c.initial.data(), c.initial.size())] =
            py::str(c.full_name.data(), c.full_name.size());
    }
    return names;
}

std::string format_keys() {
    std::string keys;
    for (const convert::FormatRow& f : convert::kFormats) {
        keys += keys.empty() ? "" : ", ";
        keys += '\'';
        keys += f.key;
        keys += '\'';
    }
    return keys;
}

// Whether `target` (its links followed) is something other than a regular file or a
// folder: a FIFO would block the open until a reader comes, a device takes bytes that are
// no file. A folder is left to the write, which names it (IsADirectoryError).
bool is_other_than_regular_file(const std::filesystem::path& target) {
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    if (error || !std::filesystem::exists(status)) {
        return false;  // the write names what is wrong with the path
    }
    return !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status);
}

// One recording as read: the header and patient record as the file holds them, the beats
// as columns, and which file it came from, so that no write replaces that file.
class PyRecording {
public:
    py::object path;
    recording::RecordingHeader header;
    recording::PatientInfo patient;
    std::shared_ptr<const BeatColumns> beats;
    // The file it was read from; none for a recording unpickled from its bytes.
    std::optional<fileio::FileIdentity> input;
    // Its permission bits: an output made from it is no more readable than it was. (Its
    // folder is not kept: a Recording object would hold a descriptor for its whole life.)
    // Unpickled, the file's bits are not known: its outputs are then private to the user.
    std::uint32_t mode = 0666;
    std::vector<std::string> warnings;
    // The file's bytes as read (what it pickles as), whether every beat was read, and
    // whether beats past the table were left out.
    std::shared_ptr<const FileData> file_bytes;
    bool all_beats = false;
    bool tail_left_out = false;
    // The HRV analysis, made on first use.
    std::shared_ptr<const hrv::Analysis> analysis;
    py::array rr_ms;
    py::array time_s;
    py::array classes;
    py::array raw_intervals;
    py::array raw_classes;

    std::size_t size() const { return beats->size(); }

    py::dict header_dict() const {
        const recording::RecordingHeader& h = header;
        py::dict d;
        d["reserved_indicator"] = cp932_text(h.reserved_indicator.text());
        d["heading_size"] = h.heading_size;
        d["creator_name"] = cp932_text(h.creator_name.text());
        d["creator_revision"] = cp932_text(h.creator_revision.text());
        d["modifier_name"] = cp932_text(h.modifier_name.text());
        d["modifier_revision"] = cp932_text(h.modifier_revision.text());
        d["rr_sampling_freq"] = widen(h.rr_sampling_freq);
        d["ms_per_rr_unit"] = widen(h.ms_per_rr_unit);
        d["patient_info_offset"] = h.patient_info_offset;
        d["data_table_offset"] = h.data_table_offset;
        d["data_table_length"] = h.data_table_length;
        d["freq_info_offset"] = h.freq_info_offset;
        d["freq_info_length"] = h.freq_info_length;
        d["del_mar_applications"] = cp932_text(h.del_mar_applications.text());
        return d;
    }

    template <class Value>
    py::dict patient_dict(Value value) const {
        py::dict d;
        const auto fields = recording::patient_fields(patient);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::string_view key = recording::kPatientKeys[f];
            d[py::str(key.data(), key.size())] = value(recording::field_text(fields[f]));
        }
        return d;
    }

    py::list warning_list() const {
        py::list list;
        for (const std::string& w : warnings) {
            list.append(py::str(w));
        }
        return list;
    }

    void write(const py::handle& target, const std::string& format_key, bool full_names,
               bool with_patient) const {
        const auto format = convert::format_by_key(format_key);
        if (!format) {
            throw py::value_error("unknown format '" + format_key + "': one of " + format_keys());
        }
        const PathArg path = path_arg(target);
        if (is_other_than_regular_file(path.native)) {
            raise_os_error(g_not_regular_file, EINVAL, "not a regular file", path.shown);
        }
        convert::WriteRequest request;
        // A FIFO or socket put in the target's place after the look above is refused by the
        // file layer, instead of waiting forever for a reader.
        request.refuse_fifo = true;
        request.format = *format;
        request.options.label_style = full_names ? 1 : 0;
        request.options.include_patient = with_patient ? 1 : 0;
        request.input = input;
        request.mode = mode;
        if (!request.input) {
            // Unpickled: whatever file the recording's path names here is protected as the
            // file it was read from.
            if (const PathArg source = path_arg(this->path);
                fileio::identify(source.native, request.input.emplace())) {
                request.input.reset();
            }
        }
        convert::Result result;
        {
            py::gil_scoped_release unlocked;
            recording::Recording& rec = scratch_recording();
            rec.header = header;
            rec.patient = patient;
            if (size() > static_cast<std::size_t>(recording::MAX_BEATS)) {
                // Read with every beat: more than the table holds, written run by run.
                result = convert::write_runs(rec, beat_source(*beats), path.native, request);
            } else {
                fill_beats(rec.beats, beats->raw_intervals.view(), beats->raw_classes.view());
                result = convert::write(rec, path.native, request);
            }
        }
        if (!result) {
            raise_write_failure(result, path, this->path);
        }
    }

    py::object to_dataframe() const {
        py::module_ pandas;
        try {
            pandas = py::module_::import("pandas");
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_ImportError)) {
                throw;
            }
            py::raise_from(e, PyExc_ImportError,
                           "Recording.to_dataframe() needs pandas, which cannot be imported; "
                           "install it (Debian: python3-pandas), or use the arrays rr_ms, "
                           "time_s and classes directly");
            throw py::error_already_set();
        }
        py::dict columns;
        columns["time_s"] = time_s;
        columns["rr_ms"] = rr_ms;
        columns["cls"] = classes;
        return pandas.attr("DataFrame")(columns);
    }

    const hrv::Analysis& analysed() {
        if (tail_left_out) {
            throw py::value_error(
                "the recording holds more than " + std::to_string(recording::MAX_BEATS) +
                " beats and was read without its tail: read it with brindor.read(path, "
                "all_beats=True) to analyse every beat");
        }
        if (!analysis) {
            std::shared_ptr<const hrv::Analysis> made;
            {
                py::gil_scoped_release unlocked;
                made = std::make_shared<const hrv::Analysis>(
                    analyse_columns(header.ms_per_rr_unit, *beats));
            }
            analysis = std::move(made);
        }
        return *analysis;
    }

    py::dict summary() {
        analysed();
        const std::shared_ptr<const hrv::Analysis> keep = analysis;
        return summary_dict(keep->summary, patient.id.text(), patient.testdt.text(),
                            patient.st_tim.text());
    }

    py::object segments() {
        analysed();
        const std::shared_ptr<const hrv::Analysis> keep = analysis;
        if (keep->segments_left_out) {
            throw py::value_error("the recording reaches past " +
                                  std::to_string(hrv::kMaxSegments) +
                                  " segments (a calibration far outside any real one): it has "
                                  "no segment table");
        }
        return segments_frame(keep->segments);
    }

    py::array nn_mask() const { return nn_array(header.ms_per_rr_unit, *beats); }

    py::tuple reduce() const {
        // A function of Python's own: pickle names it by module and name, which it cannot
        // do for a function of the extension.
        const py::object rebuild = py::module_::import("brindor").attr("_unpickle");
        return py::make_tuple(
            rebuild,
            py::make_tuple(path, py::bytes(file_bytes->view().data(), file_bytes->view().size()),
                           all_beats));
    }

    std::string repr() const {
        const std::size_t n = size();
        return "<brindor.Recording " + py::repr(path).cast<std::string>() + ": " +
               std::to_string(n) + (n == 1 ? " beat" : " beats") + ", " +
               std::to_string(warnings.size()) +
               (warnings.size() == 1 ? " warning>" : " warnings>");
    }
};

// The recording in `bytes`, the file at `shown` as read (from it, or from memory).
std::unique_ptr<PyRecording> load(py::object shown, std::shared_ptr<const FileData> bytes,
                                  bool all_beats, std::optional<fileio::FileIdentity> input,
                                  std::uint32_t mode) {
    auto rec = std::make_unique<PyRecording>();
    std::shared_ptr<const BeatColumns> beats;
    {
        py::gil_scoped_release unlocked;
        Loaded loaded = read_bytes(bytes->view(), all_beats, scratch_recording());
        rec->header = loaded.header;
        rec->patient = loaded.patient;
        rec->tail_left_out = loaded.tail_left_out;
        beats = std::move(loaded.beats);
        for (const convert::Warning& w : loaded.warnings) {
            rec->warnings.push_back(english::warning_text(w));
        }
    }
    rec->path = std::move(shown);
    rec->input = input;
    rec->mode = mode;
    rec->file_bytes = std::move(bytes);
    rec->all_beats = all_beats;
    rec->beats = beats;
    rec->rr_ms = column_view(beats, beats->rr_ms, py::dtype::of<double>());
    rec->time_s = column_view(beats, beats->time_s, py::dtype::of<double>());
    rec->classes = column_view(beats, beats->initials, py::dtype("<U1"));
    rec->raw_intervals = column_view(beats, beats->raw_intervals, py::dtype::of<std::uint16_t>());
    rec->raw_classes = column_view(beats, beats->raw_classes, py::dtype::of<std::uint8_t>());
    return rec;
}

std::unique_ptr<PyRecording> read(const py::handle& path_object, bool all_beats) {
    const PathArg path = path_arg(path_object);
    FileBytes file;
    {
        py::gil_scoped_release unlocked;
        file = read_file_bytes(path.native);
    }
    if (!file.result) {
        raise_read_failure(file.result, path);
    }
    return load(path.shown, std::move(file.bytes), all_beats, file.identity, file.mode);
}

// Unpickling: the recording from the bytes it pickled, touching no file.
std::unique_ptr<PyRecording> from_bytes(const py::object& path, const py::bytes& data,
                                        bool all_beats) {
    return load(path, file_data(std::string_view(data)), all_beats, std::nullopt, 0600);
}

// One row of brindor.summary_table() but for `file`: the file analysed with every beat.
py::dict analyse_path(const py::handle& path_object) {
    const PathArg path = path_arg(path_object);
    convert::Analysed a;
    {
        py::gil_scoped_release unlocked;
        a = convert::analyse(path.native, scratch_recording());
    }
    if (!a.ok()) {
        raise_read_failure(a.read.result, path);
    }
    return summary_dict(a.analysis.summary, a.patient_id, a.testdt, a.st_tim);
}

void bind_hrv(py::module_& m) {
    auto c = py::reinterpret_borrow<py::class_<PyRecording>>(m.attr("Recording"));
    c.def_property_readonly("nn", &PyRecording::nn_mask, kNnDoc)
        .def("summary", &PyRecording::summary, kSummaryDoc)
        .def("segments", &PyRecording::segments, kSegmentsDoc)
        .def("__reduce__", &PyRecording::reduce);
    m.def("_from_bytes", &from_bytes, py::arg("path"), py::arg("data"), py::arg("all_beats"),
          "_from_bytes(path, data, all_beats) -> Recording\n\nA pickled Recording, read "
          "from the bytes of its file.");
    m.def("_analyse", &analyse_path, py::arg("path"),
          "_analyse(path) -> dict\n\nThe summary of the file at `path`, every beat read "
          "(one row of summary_table() but for `file`).");
}

constexpr const char* kModuleDoc = R"(R-R data files (.hrv) of Holter recordings as NumPy arrays.

read() takes a recording the way the hrv2csv converter reads it, and Recording.write()
writes the very files hrv2csv writes: one reader and one writer for every front end.)";

constexpr const char* kReadDoc = R"(read(path, *, all_beats=False) -> Recording

Read the R-R data file at `path` (str, bytes or os.PathLike).

Only regular files are read. A file that ends early is read as far as it goes, and
Recording.warnings says what is missing. Without all_beats, a file of more than 200000
beats is read up to its 200000th beat (as the window and hrv2csv read it, with a warning);
all_beats=True reads every beat, however many, and so do the arrays, write(), summary()
and segments() of the Recording.

Raises OSError subclasses with errno and filename set: FileNotFoundError,
PermissionError, IsADirectoryError, NotADirectoryError ..., and NotRegularFileError for
a FIFO, a device or a socket. TypeError for an argument that is no path, ValueError for a
path with a NUL character.)";

constexpr const char* kRecordingDoc = R"(One recording as read by brindor.read().

The beats are read-only NumPy arrays of one entry per beat: rr_ms, time_s, classes,
raw_intervals, raw_classes (use .copy() to change values). len() is the number of beats.
write() and to_csv() write the recording as it was read, in the same bytes as hrv2csv,
and never replace the file it was read from. nn, summary() and segments() give its
heart-rate variability.

A Recording pickles as its path, its file's bytes and all_beats: unpickled (in another
process, such as a Dask worker) it is read again from those bytes, touching no file, and
its write() never replaces the file its path names there.)";

constexpr const char* kWriteDoc = R"(write(path, format='csv', *, full_names=False, patient=True)

Write the recording to `path` (str, bytes or os.PathLike) in `format`, byte for byte as
hrv2csv does with the same options:

  'csv'      the window's CSV: the 23 patient lines (patient=True), then one row per beat
  'rr'       one interval in milliseconds per line
  'time-rr'  time in seconds, interval in milliseconds and class, TAB-separated

full_names writes the classes as NORMAL, VE, ... instead of initials (csv and time-rr);
patient applies to csv only.

The file at `path` holds either what it held before or the complete output: it is
replaced only once the whole output is written. The file the recording was read from is
never written, by whatever name `path` reaches it (FileExistsError).

Raises ValueError('invalid floating-point operation') when an interval times the
calibration is an invalid operation (a signalling NaN calibration, or an infinite one
and an interval of 0; rr_ms is NaN there), writing nothing; ValueError for an unknown
format; NotRegularFileError for a FIFO, a device or a socket, refused before it is
opened; OSError subclasses with errno and filename set when the file cannot be written.)";

constexpr const char* kToCsvDoc = R"(to_csv(path, full_names=False, patient=True)

Write the CSV to `path`: write(path, 'csv', full_names=full_names, patient=patient).)";

}  // namespace

}  // namespace rr::python

PYBIND11_MODULE(_brindor, m) {
    using rr::python::PyRecording;
    namespace python = rr::python;

    m.doc() = python::kModuleDoc;
    // The docstrings begin with the signatures in Python's terms (str, bytes or
    // os.PathLike), where pybind11 would show its own ("handle").
    py::options options;
    options.disable_function_signatures();

    python::g_not_regular_file = PyErr_NewExceptionWithDoc(
        "brindor.NotRegularFileError",
        "A path that names a FIFO, a device or a socket where a regular file is needed "
        "(errno EINVAL). A directory raises IsADirectoryError.",
        PyExc_OSError, nullptr);
    if (python::g_not_regular_file == nullptr) {
        throw py::error_already_set();
    }
    m.add_object("NotRegularFileError", py::handle(python::g_not_regular_file));

    py::list formats;
    for (const rr::convert::FormatRow& f : rr::convert::kFormats) {
        formats.append(py::str(f.key.data(), f.key.size()));
    }
    m.attr("FORMATS") = py::tuple(formats);
    m.attr("MAX_BEATS") = rr::recording::MAX_BEATS;

    py::class_<PyRecording> recording(m, "Recording", python::kRecordingDoc);
    // Only read() makes a Recording: the object that Recording.__new__ would give has no
    // recording behind it, and every use of it would read memory that was never made.
    // pybind11 makes read()'s results without calling __new__.
    const py::cpp_function refuse(
        [](const py::args&, const py::kwargs&) -> py::object {
            throw py::type_error("brindor.Recording cannot be made directly: use brindor.read()");
        },
        py::name("__new__"));
    recording.attr("__new__") = py::reinterpret_steal<py::object>(PyStaticMethod_New(refuse.ptr()));
    recording.def("__len__", &PyRecording::size, "__len__() -> int\n\nThe number of beats.")
        .def("__repr__", &PyRecording::repr)
        .def_property_readonly(
            "path", [](const PyRecording& r) { return r.path; },
            "The path the recording was read from, as os.fspath() gave it (str or bytes).")
        .def_property_readonly(
            "rr_ms", [](const PyRecording& r) { return r.rr_ms; },
            "float64 per beat: its R-R interval in milliseconds, the exact product of the "
            "stored interval and the stored float calibration, whose text the CSV writes. "
            "NaN where that product is an invalid operation (then write() fails).")
        .def_property_readonly(
            "time_s", [](const PyRecording& r) { return r.time_s; },
            "float64 per beat: seconds from the start of the recording to the end of the "
            "beat's interval (the running sum of the intervals, as the time-rr format "
            "writes it).")
        .def_property_readonly(
            "classes", [](const PyRecording& r) { return r.classes; },
            "<U1 per beat: the initial of its class (N, O, V, U, S, B, K, A); class_names "
            "gives the full names.")
        .def_property_readonly(
            "raw_intervals", [](const PyRecording& r) { return r.raw_intervals; },
            "uint16 per beat: the interval as stored, in units of "
            "header['ms_per_rr_unit'] (0..511).")
        .def_property_readonly(
            "raw_classes", [](const PyRecording& r) { return r.raw_classes; },
            "uint8 per beat: the class code as stored (0 NORMAL ... 7 ARTIFACT).")
        .def_property_readonly(
            "class_names", [](const PyRecording&) { return python::class_names(); },
            "dict of each class initial to its full name, in the order of the class codes: "
            "{'N': 'NORMAL', 'O': 'OTHER', 'V': 'VE', ...}.")
        .def_property_readonly("header", &PyRecording::header_dict,
                               "dict of the 14 header fields in file order: numbers as int "
                               "or float, texts as str decoded from code page 932 (U+FFFD "
                               "for bytes that decode to nothing).")
        .def_property_readonly(
            "patient",
            [](const PyRecording& r) {
                return r.patient_dict([](std::string_view b) { return python::cp932_text(b); });
            },
            "dict of the 23 patient fields in file order, as str decoded from code page "
            "932 (U+FFFD for bytes that decode to nothing).")
        .def_property_readonly(
            "patient_bytes",
            [](const PyRecording& r) {
                return r.patient_dict(
                    [](std::string_view b) { return py::bytes(b.data(), b.size()); });
            },
            "dict of the 23 patient fields as raw bytes: each field up to its first NUL, "
            "as the CSV writes it.")
        .def_property_readonly("warnings", &PyRecording::warning_list,
                               "list of str: what the read found missing or left out, in the "
                               "words hrv2csv prints after 'hrv2csv: PATH: '.")
        .def("write", &PyRecording::write, py::arg("path"), py::arg("format") = "csv",
             py::kw_only(), py::arg("full_names") = false, py::arg("patient") = true,
             python::kWriteDoc)
        .def(
            "to_csv",
            [](const PyRecording& r, const py::handle& path, bool full_names, bool patient) {
                r.write(path, "csv", full_names, patient);
            },
            py::arg("path"), py::arg("full_names") = false, py::arg("patient") = true,
            python::kToCsvDoc)
        .def("to_dataframe", &PyRecording::to_dataframe,
             "to_dataframe() -> pandas.DataFrame\n\n"
             "A pandas.DataFrame with the columns time_s, rr_ms and cls (the class "
             "initials), one row per beat. ImportError when pandas cannot be imported.");

    m.def("read", &python::read, py::arg("path"), py::kw_only(), py::arg("all_beats") = false,
          python::kReadDoc);
    python::bind_hrv(m);
}
