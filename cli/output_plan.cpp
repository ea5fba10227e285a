#include "cli/output_plan.h"

#include <filesystem>
#include <optional>
#include <unordered_map>

#include "convert/formats.h"
#include "cli/messages.h"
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

std::optional<Place> locate(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;  // names no file; opening it fails on its own
    }
    std::error_code ec;
    Place p;
    const fs::path given = fileio::path_from_utf8(path);
    p.lexical = fs::absolute(given, ec).lexically_normal();
    if (ec) {
        p.lexical = given.lexically_normal();
    }
    // The identity decides; the names only catch what does not exist yet. A path too long
    // for the system is still identified (fileio walks it).
    if (fileio::FileIdentity id; const auto e = fileio::identify(given, id)) {
        p.device = e == fileio::Errc::not_regular_file;
    } else {
        p.identity = id;
    }
    p.resolved = fs::weakly_canonical(p.lexical, ec);
    if (ec) {
        p.resolved = p.lexical;
    }
    p.fold = ascii_lower(fileio::utf8_from_path(p.resolved));
    return p;
}

bool same_file(const std::optional<Place>& a, const std::optional<Place>& b) {
    if (!a || !b || a->device || b->device) {
        return false;
    }
    if (a->identity && b->identity) {
        return *a->identity == *b->identity;
    }
    return a->lexical == b->lexical || a->resolved == b->resolved;
}

using Groups = std::unordered_map<std::string, std::vector<std::size_t>>;

Groups group_by_fold(const std::vector<std::optional<Place>>& places) {
    Groups groups;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i]) {
            groups[places[i]->fold].push_back(i);
        }
    }
    return groups;
}

}  // namespace

std::string output_path_for(std::string_view input, OutputFormat format) {
    return convert::output_name(input, format);
}

Plan plan_outputs(const CliArgs& args) {
    Plan plan;
    const std::size_t n = args.inputs.size();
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
        plan.jobs.push_back(std::move(job));
    }
    if (n == 1 && plan.jobs[0].to_stdout) {
        return plan;
    }

    std::vector<std::optional<Place>> in(n);
    std::vector<std::optional<Place>> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        in[i] = locate(plan.jobs[i].input);
        out[i] = locate(plan.jobs[i].output);
    }
    const Groups inputs_by_fold = group_by_fold(in);
    const Groups outputs_by_fold = group_by_fold(out);

    for (std::size_t i = 0; i < n; ++i) {
        Job& job = plan.jobs[i];
        if (same_file(out[i], in[i])) {
            job.refusal = "would overwrite its input";
        }
        if (!out[i] || !job.refusal.empty()) {
            continue;  // a refused INPUT is never written
        }
        if (const auto g = inputs_by_fold.find(out[i]->fold); g != inputs_by_fold.end()) {
            for (std::size_t j : g->second) {
                if (j != i && same_file(out[i], in[j])) {
                    plan.conflicts.push_back(job.shown_input + ": its output " + job.shown_output +
                                             " would overwrite the INPUT " +
                                             plan.jobs[j].shown_input);
                    break;
                }
            }
        }
        for (std::size_t j : outputs_by_fold.at(out[i]->fold)) {
            if (j >= i) {
                break;
            }
            if (!plan.jobs[j].refusal.empty()) {
                continue;
            }
            // Two names that differ only in case, for INPUTs that are one file: the file
            // system ignores case, so the outputs are one file too, existing or not.
            if (same_file(out[i], out[j]) || same_file(in[i], in[j])) {
                plan.conflicts.push_back(job.shown_input + ": same output as " +
                                         plan.jobs[j].shown_input + ": " + job.shown_output);
                break;
            }
        }
    }
    return plan;
}

}  // namespace rr::cli
