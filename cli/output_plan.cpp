#include "cli/output_plan.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "cli/messages.h"
#include "convert/formats.h"
#include "fileio/arguments.h"
#include "fileio/errors.h"
#include "fileio/same_file.h"

namespace rr::cli {

namespace fs = std::filesystem;

namespace {

// Where a path leads, in the forms that tell whether two paths name one file.
struct Place {
    fs::path lexical;   // absolute and normal, links not followed
    fs::path resolved;  // symbolic links followed as far as the path exists
    std::optional<fileio::FileIdentity> identity;  // the file there, if one is
    std::string fold;  // `resolved` in ASCII lower case: names that may be one file
    // A device that fileio will not open to examine (NUL on Windows, which "NUL.csv" names
    // too): no file, so it is nobody's input or output, and its read refuses it.
    bool device = false;
};

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Locates the paths of a plan. A batch names hundreds of files in a few folders: the
// current folder is asked for once, and each folder's resolved form once, instead of every
// path walking every folder above it again.
class Locator {
public:
    std::optional<Place> locate(const std::string& path) {
        if (path.empty()) {
            return std::nullopt;  // names no file; opening it fails on its own
        }
        std::error_code ec;
        Place p;
        const fs::path given = fileio::path_from_utf8(path);
        p.lexical = absolute(given, ec).lexically_normal();
        if (ec) {
            p.lexical = given.lexically_normal();
        }
        // The identity decides; the names only catch what does not exist yet. A path too
        // long for the system is still identified (fileio walks it).
        if (fileio::FileIdentity id; const auto e = fileio::identify(given, id)) {
            p.device = e == fileio::Errc::not_regular_file;
        } else {
            p.identity = id;
        }
        p.resolved = resolve(p.lexical);
        p.fold = ascii_lower(fileio::utf8_from_path(p.resolved));
        return p;
    }

private:
    fs::path absolute(const fs::path& given, std::error_code& ec) {
        if (given.has_root_path()) {
            return fs::absolute(given, ec);  // also a drive's own current folder ("C:x")
        }
        if (!cwd_) {
            cwd_ = fs::current_path(ec);
            if (ec) {
                cwd_.reset();
                return fs::absolute(given, ec);
            }
        }
        return *cwd_ / given;
    }

    // weakly_canonical, with the folder's part looked up once per folder: the last
    // component is followed on its own when it is a symbolic link.
    fs::path resolve(const fs::path& lexical) {
        std::error_code ec;
        const fs::path name = lexical.filename();
        const fs::path folder = lexical.parent_path();
        if (name.empty() || name == "." || name == ".." || folder.empty() || folder == lexical) {
            return weakly_canonical(lexical);
        }
        const fs::file_status leaf = fs::symlink_status(lexical, ec);
        if (fs::is_symlink(leaf)) {
            return weakly_canonical(lexical);
        }
        auto [at, added] = folders_.try_emplace(folder.native());
        if (added) {
            at->second = weakly_canonical(folder);
        }
        return at->second / name;
    }

    static fs::path weakly_canonical(const fs::path& lexical) {
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(lexical, ec);
        return ec ? lexical : resolved;
    }

    std::optional<fs::path> cwd_;
    std::unordered_map<fs::path::string_type, fs::path> folders_;
};

bool same_file(const std::optional<Place>& a, const std::optional<Place>& b) {
    if (!a || !b || a->device || b->device) {
        return false;
    }
    if (a->identity && b->identity) {
        return *a->identity == *b->identity;
    }
    return a->lexical == b->lexical || a->resolved == b->resolved;
}

// Finds, among the places added so far, those that are one file with a given place, by
// hashing instead of comparing every pair: with thousands of INPUTs (and names that differ
// only in case, all in one fold) planning stays linear. Each key keeps the first two
// indices added, so that a search that must skip one index still finds another.
class PlaceIndex {
public:
    void add(const std::string& scope, const Place& p, std::size_t index) {
        if (p.identity) {
            put(by_identity_[scope + identity_key(*p.identity)], index);
        } else {
            put(by_name_[scope + "L" + fileio::utf8_from_path(p.lexical)], index);
            put(by_name_[scope + "R" + fileio::utf8_from_path(p.resolved)], index);
        }
    }

    /// The smallest index added under `scope` whose place is one file with `p`, other
    /// than `skip`.
    std::optional<std::size_t> find(const std::string& scope, const Place& p,
                                    std::size_t skip = npos) const {
        std::optional<std::size_t> best;
        const auto consider = [&](const auto& map, const std::string& key) {
            if (const auto it = map.find(key); it != map.end()) {
                for (const std::size_t i : it->second) {
                    if (i != npos && i != skip && (!best || i < *best)) {
                        best = i;
                    }
                }
            }
        };
        if (p.identity) {
            consider(by_identity_, scope + identity_key(*p.identity));
        } else {
            consider(by_name_, scope + "L" + fileio::utf8_from_path(p.lexical));
            consider(by_name_, scope + "R" + fileio::utf8_from_path(p.resolved));
        }
        return best;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    using Pair = std::array<std::size_t, 2>;

    static std::string identity_key(const fileio::FileIdentity& id) {
        return "I" + std::to_string(id.device) + ":" + std::to_string(id.file);
    }
    static void put(Pair& slot, std::size_t index) {
        if (slot[0] == npos) {
            slot[0] = index;
        } else if (slot[1] == npos && slot[0] != index) {
            slot[1] = index;
        }
    }
    // A Pair that starts empty when a key is first used.
    struct Slots : std::unordered_map<std::string, Pair> {
        Pair& operator[](const std::string& key) {
            return try_emplace(key, Pair{npos, npos}).first->second;
        }
    };
    Slots by_identity_;
    Slots by_name_;
};

}  // namespace

std::string output_path_for(std::string_view input, OutputFormat format) {
    return convert::output_name(input, format);
}

namespace {

// Each INPUT's job, with its output named, unchecked.
std::vector<Job> name_outputs(const CliArgs& args) {
    std::vector<Job> jobs;
    for (const std::string& input : args.inputs) {
        Job job;
        job.input = input;
        if (args.output) {
            job.output = *args.output;
            job.to_stdout = *args.output == "-";
        } else {
            job.output = output_path_for(input, args.format);
        }
        job.shown_input = shown_path(job.input);
        job.shown_output = job.to_stdout ? "standard output" : shown_path(job.output);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace

Plan plan_outputs(const CliArgs& args) {
    Plan plan;
    const std::size_t n = args.inputs.size();
    plan.jobs = name_outputs(args);
    if (n == 1 && plan.jobs[0].to_stdout) {
        return plan;
    }

    std::vector<std::optional<Place>> in(n);
    std::vector<std::optional<Place>> out(n);
    Locator locator;
    for (std::size_t i = 0; i < n; ++i) {
        in[i] = locator.locate(plan.jobs[i].input);
        out[i] = locator.locate(plan.jobs[i].output);
    }
    PlaceIndex inputs;
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i]) {
            inputs.add({}, *in[i], i);
        }
    }
    // The outputs planned so far, by the file they are, and by the fold of their name with
    // the file their INPUT is.
    PlaceIndex outputs;

    for (std::size_t i = 0; i < n; ++i) {
        Job& job = plan.jobs[i];
        if (same_file(out[i], in[i])) {
            job.refusal = "would overwrite its input";
        }
        if (!out[i] || !job.refusal.empty()) {
            continue;  // a refused INPUT is never written
        }
        if (const auto j = inputs.find({}, *out[i], i)) {
            plan.conflicts.push_back(job.shown_input + ": its output " + job.shown_output +
                                     " would overwrite the INPUT " + plan.jobs[*j].shown_input);
        }
        // Two names that differ only in case, for INPUTs that are one file: the file
        // system ignores case, so the outputs are one file too, existing or not.
        const std::string fold = "F" + out[i]->fold + '\0';
        std::optional<std::size_t> earlier = outputs.find({}, *out[i]);
        if (in[i]) {
            if (const auto k = outputs.find(fold, *in[i]); k && (!earlier || *k < *earlier)) {
                earlier = k;
            }
        }
        if (earlier) {
            plan.conflicts.push_back(job.shown_input + ": same output as " +
                                     plan.jobs[*earlier].shown_input + ": " + job.shown_output);
        }
        outputs.add({}, *out[i], i);
        if (in[i]) {
            outputs.add(fold, *in[i], i);
        }
    }
    return plan;
}

}  // namespace rr::cli
