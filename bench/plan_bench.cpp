// Planning the outputs of a run with many INPUTs, before anything is converted: every
// INPUT's output is checked against every other INPUT and output. Names that differ only
// in letter case fall into one group of names that may be one file (on a file system that
// ignores case), and a plan that compared the members of a group pair by pair took 8.5 s
// for 8192 of them where 8192 distinct names took 0.5 s. Both kinds are planned here at
// several numbers of INPUTs; the fitted complexity should be linear for both.
//
// The INPUTs do not exist (a folder of them is not needed to plan), in a scratch folder
// that does, so that each path is looked up as a missing file would be.
//
//   rr_plan_bench [--benchmark_filter=CaseVariants]

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/scratch_dir.h"
#include "cli/cli_args.h"
#include "cli/output_plan.h"

#include <benchmark/benchmark.h>

namespace {

// Every spelling of a 13-letter name in upper and lower case: 8192 of them.
constexpr std::string_view kStem = "holterrecords";
constexpr std::int64_t kMaxInputs = std::int64_t{1} << kStem.size();

std::vector<std::string> case_variants(const rr::bench::ScratchDir& dir, std::int64_t n) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        std::string stem(kStem);
        for (std::size_t k = 0; k < stem.size(); ++k) {
            if ((i >> k) & 1) {
                stem[k] = static_cast<char>(stem[k] - 'a' + 'A');
            }
        }
        names.push_back((dir.path() / (stem + ".hrv")).string());
    }
    return names;
}

std::vector<std::string> distinct_names(const rr::bench::ScratchDir& dir, std::int64_t n) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        names.push_back((dir.path() / ("rec" + std::to_string(i) + ".hrv")).string());
    }
    return names;
}

void plan_inputs(benchmark::State& state,
                 std::vector<std::string> (*names)(const rr::bench::ScratchDir&, std::int64_t)) {
    const rr::bench::ScratchDir dir;
    rr::cli::CliArgs args;
    args.inputs = names(dir, state.range(0));
    for (auto _ : state) {
        const rr::cli::Plan plan = rr::cli::plan_outputs(args);
        if (!plan.conflicts.empty() || plan.jobs.size() != args.inputs.size()) {
            state.SkipWithError("distinct missing INPUTs were planned with a conflict");
            break;
        }
        benchmark::DoNotOptimize(plan.jobs.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlanCaseVariants(benchmark::State& state) {
    plan_inputs(state, case_variants);
}
BENCHMARK(BM_PlanCaseVariants)
    ->RangeMultiplier(2)
    ->Range(kMaxInputs / 16, kMaxInputs)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_PlanDistinctNames(benchmark::State& state) {
    plan_inputs(state, distinct_names);
}
BENCHMARK(BM_PlanDistinctNames)
    ->RangeMultiplier(2)
    ->Range(kMaxInputs / 16, kMaxInputs)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
