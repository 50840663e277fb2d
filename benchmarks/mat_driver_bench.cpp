// `zelhost mat`'s driver on a law that does nothing: one run of 10 000 steps of uniaxial
// strain through the driver's own code (reader, stress updates, checks, state carried
// from step to step, the trace and the replay kept ready), so that the time per step is
// the driver's overhead alone. Laws: benchmarks/mat_law.cpp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "mat/driving.hpp"
#include "platform/platform.hpp"
#include "core/session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelhost::mat;

constexpr int steps = 10000;

const zelhost::Session& session() {
    static const std::unique_ptr<zelhost::Session> s = [] {
        std::string error;
        auto opened = zelhost::Session::open(ZELUSER_MAT_BENCH_LIBRARY, error);
        if (!opened) {
            std::fprintf(stderr, "mat_driver_bench: %s\n", error.c_str());
            std::exit(3);
        }
        return opened;
    }();
    return *s;
}

// The run folder of the driver's SI, SO, trace and replay files.
void enter_run_folder() {
    static const bool entered = [] {
        fs::path dir = fs::temp_directory_path() / ("zelhost-mat-bench-" + std::to_string(zelhost::platform::process_id()));
        fs::create_directories(dir);
        fs::current_path(dir);
        std::atexit([] {
            std::error_code ec;
            fs::path here = fs::current_path();
            fs::current_path(here.parent_path());
            fs::remove_all(here, ec);
        });
        return true;
    }();
    (void)entered;
}

// range(0): 0 a solid law (ENG_SIGEPS), 1 a user law (the record exchange around ENG_SIGEPS99).
// range(1), solid laws: 0 no state column, 1 argument 53 with 2 values declared ("53:2"),
// the values past them watched, 2 the same unwatched (the watch's cost: 1 against 2).
void drive_empty_law(benchmark::State& state) {
    enter_run_folder();
    RunSetup setup;
    setup.family = find_family(state.range(0) ? "user-solid" : "solid", Kind::law);
    setup.law = state.range(0) ? 1 : 30;
    setup.si_text = "\n";
    std::string error;
    if (!named_path("uniaxial", steps, 1e-6, 1e-6, setup.loading, error)) state.SkipWithError(error.c_str());
    if (state.range(1)) {
        StateColumn c;
        c.argument = 53;
        c.count = 2;
        c.counted = true;
        setup.state.push_back(c);
        setup.watch_declared_state = state.range(1) == 1;
    }
    const std::string replay = (fs::current_path() / "replay.toml").string();
    for (auto _ : state) {
        std::ofstream trace("trace.log");
        std::ostringstream log;
        RunResult result = drive(session(), setup, trace, log, replay);
        if (result.exit_code != 0 || result.rows() != static_cast<std::size_t>(steps)) {
            state.SkipWithError(("the run failed: " + result.message).c_str());
            break;
        }
        benchmark::DoNotOptimize(result.values.data());
    }
    // Time per step: the inverse of the step rate.
    state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(drive_empty_law)
    ->ArgNames({"user_law", "state"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
