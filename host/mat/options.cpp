#include "mat/options.hpp"

#include <CLI/CLI.hpp>

#include "mat/loading.hpp"

namespace zelhost {

MatCommand add_mat_command(CLI::App& app, MatOptions& o) {
    MatCommand m;
    auto* mat = m.mat = app.add_subcommand(
        "mat", "drive a material law along a loading path, or run law test files (mat test)");
    mat->add_option("--law", o.law, "law number handed to the reader and the stress update")->capture_default_str();
    mat->add_option("--family", o.family,
                    "law family: solid (ST_LECM, ENG_SIGEPS), shell (ST_LECM, ENG_SIGEPSC), user-solid "
                    "(ST_LECM99, ENG_SIGEPS99), user-shell (ST_LECM99, ENG_SIGEPS99C)")
        ->capture_default_str()
        ->check(CLI::IsMember({"solid", "shell", "user-solid", "user-shell"}));
    auto* si = mat->add_option("--si", o.si_text, "the law's input lines (SI text); \\n separates lines");
    mat->add_option("--si-file", o.si_file, "a file holding the law's input lines")->excludes(si);
    mat->add_option("--path", o.path,
                    "loading: uniaxial, shear, volumetric (strain), uniaxial-stress, biaxial-stress (strain along xx, "
                    "or xx and yy, other stresses 0), hydrostatic (stress), or a CSV file of six strain increments "
                    "per step")
        ->capture_default_str();
    mat->add_option("--steps", o.steps, "number of steps (ignored for a CSV path)")->capture_default_str()
        ->check(CLI::Range(1, mat::max_steps));
    mat->add_option("--increment", o.increment, "strain (hydrostatic: stress) increment per step")
        ->capture_default_str();
    mat->add_option("--timestep", o.timestep, "time step")->capture_default_str();
    mat->add_option("--density", o.density, "density")->capture_default_str();
    mat->add_option("--csv", o.csv, "CSV output (step, strains, stresses, sound speed, time, state)")
        ->capture_default_str();
    mat->add_option("--svg", o.svg, "SVG plot output")->capture_default_str();
    mat->add_option("--plot", o.plot, "stress:strain component pairs to plot, e.g. xx:xx or xx:xx,yy:xx")
        ->capture_default_str();
    mat->add_option("--run-dir", o.run_dir, "folder for the SI/SO files, the trace log and replay files")
        ->capture_default_str();
    mat->add_option("--state", o.state,
                    "N[:K]: routine argument N holds K state values per element (default 1), carried from step to "
                    "step and written as CSV columns state_N or state_N_k; VN[:K] names record field VN of a user law "
                    "(repeatable)");
    mat->add_flag("--fpe", o.fpe, "trap invalid operations, division by zero and overflow inside the law");
    mat->add_option("--tolerance", o.tolerance, "Newton tolerance on the stress residual, relative")
        ->capture_default_str();
    mat->add_option("--iterations", o.iterations, "Newton iteration limit")->capture_default_str();
    mat->add_option("--min-substep", o.min_substep, "smallest fraction of a step before Newton gives up")
        ->capture_default_str();
    mat->add_option("--replay", o.replay, "run the one step of a replay file that a failed run wrote");
    mat->add_option("--test-file", o.test_file)->group("");
    mat->add_option("--results", o.results)->group("");

    auto* test = m.test = mat->add_subcommand("test", "run test files (as zelhost test): one line per check, JUnit XML on request");
    test->add_option("files", o.test_files, "test files (TOML)")->required()->check(CLI::ExistingFile);
    test->add_option("--junit", o.junit, "write the outcomes as JUnit XML to this file");
    test->add_flag("--fpe", o.fpe, "trap floating-point exceptions inside the routines");
    test->add_option("--run-dir", o.run_dir, "folder holding one run folder per test file")->capture_default_str();

    auto* all = m.all_test = app.add_subcommand(
        "test", "run test files of every kind (kind = law, the default, failure, element, spring or reader): one line per check, JUnit XML "
                "on request");
    all->add_option("files", o.test_files, "test files (TOML)")->required()->check(CLI::ExistingFile);
    all->add_option("--junit", o.junit, "write the outcomes as JUnit XML to this file");
    all->add_flag("--fpe", o.fpe, "trap floating-point exceptions inside the routines");
    all->add_option("--run-dir", o.test_run_dir, "folder holding one run folder per test file")->capture_default_str();
    return m;
}

}  // namespace zelhost
