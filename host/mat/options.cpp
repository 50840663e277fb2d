/*
 * Declares the command line of mat, its nested test and check, and the top-level test, tying each
 * option to a field of one MatOptions. Nothing runs here: a later parse writes the values into
 * that struct, and the returned subcommand pointers tell which command was given. Several commands
 * bind the same fields, such as the trap flag and the JUnit file; where two need different
 * defaults, they bind different fields.
 */
#include "mat/options.hpp"

#include <CLI/CLI.hpp>

#include "mat/loading.hpp"

namespace zelhost {

// CLI11 binds the fields by reference, so o must outlive the parse and stay at the same address.
// capture_default_str takes the default's text at the moment of the call, so a field changed after
// this function still takes effect but leaves the old value in the help.
MatCommand add_mat_command(CLI::App& app, MatOptions& o) {
    MatCommand m;
    auto* mat = m.mat = app.add_subcommand(
        "mat", "drive a material law along a loading path, or run law test files (mat test)");
    mat->add_option("--law", o.law, "law number handed to the reader and the stress update")->capture_default_str();
    mat->add_option("--slot", o.slot,
                    "run a law number that has no slot of its own in the slot the library routes it to, named "
                    "(--law 5 --slot SIGEPS31)");
    mat->add_option("--family", o.family,
                    "law family: solid (ST_LECM, ENG_SIGEPS), shell (ST_LECM, ENG_SIGEPSC), user-solid "
                    "(ST_LECM99, ENG_SIGEPS99), user-shell (ST_LECM99, ENG_SIGEPS99C)")
        ->capture_default_str()
        ->check(CLI::IsMember({"solid", "shell", "user-solid", "user-shell"}));
    // The pointer is kept so that --si-file can exclude it: giving both ends the parse with an
    // error, while giving neither is accepted here.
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
    mat->add_option("--plot", o.plot, "pairs of columns to plot (y:x), a component naming the stress on the left and the strain on the right: xx:xx, xx:xx,yy:xx, state_53:xx, q:time")
        ->capture_default_str();
    mat->add_option("--run-dir", o.run_dir, "folder for the SI/SO files, the trace log and replay files")
        ->capture_default_str();
    mat->add_option("--state", o.state,
                    "N[:K]: routine argument N holds K state values per element (default 1), carried from step to "
                    "step and written as CSV columns state_N or state_N_k; VN[:K] names record field VN of a user law; "
                    "NAME=N:K (or NAME=VN:K) is value K alone, as column NAME (repeatable)");
    mat->add_option("--initial", o.initial,
                    "NAME=VALUE: the value before the first step of a stress or strain component (sig_xx, eps_xy) or "
                    "a state column (state_53_2, or a name given by --state NAME=N:K) (repeatable)");
    mat->add_flag("--fpe", o.fpe, "trap invalid operations, division by zero and overflow inside the law");
    mat->add_option("--tolerance", o.tolerance, "Newton tolerance on the stress residual, relative")
        ->capture_default_str();
    mat->add_option("--iterations", o.iterations, "Newton iteration limit")->capture_default_str();
    mat->add_option("--min-substep", o.min_substep, "smallest fraction of a step before Newton gives up")
        ->capture_default_str();
    mat->add_option("--replay", o.replay, "run the one step of a replay file that a failed run wrote");
    mat->add_option("--report", o.report,
                    "write one HTML page of the run: its plot, the reader's listing, the log and, on failure, the "
                    "report and the replay command (the run goes on in a process of its own)");
    // An empty group name hides an option from the help while it still parses; these two serve the
    // process that mat test starts for one test file.
    mat->add_option("--test-file", o.test_file)->group("");
    mat->add_option("--results", o.results)->group("");

    // Options typed after the word test are matched against this subcommand, so --fpe and
    // --run-dir are declared again here, on the fields mat uses. The folder's default is therefore
    // mat's, zelhost-mat.
    auto* test = m.test = mat->add_subcommand("test", "run test files (as zelhost test): one line per check, JUnit XML on request");
    test->add_option("files", o.test_files, "test files (TOML)")->required()->check(CLI::ExistingFile);
    test->add_option("--junit", o.junit, "write the outcomes as JUnit XML to this file");
    test->add_flag("--fpe", o.fpe, "trap floating-point exceptions inside the routines");
    test->add_option("--run-dir", o.run_dir, "folder holding one run folder per test file")->capture_default_str();

    auto* check = m.check = mat->add_subcommand(
        "check", "check a law's soundness along built-in strain paths: overrun, finite, interleaving, threads, "
                 "determinism, objectivity, dissipation, sound-speed, zero-increment, step-size, units");
    // The file is optional, unlike the list that test requires, since the law can come from the
    // options below instead. A path that is given must exist, or the parse fails.
    check->add_option("file", o.check_file, "a law's test file: its law, input lines, density and state")
        ->check(CLI::ExistingFile);
    check->add_option("--law", o.law, "law number")->capture_default_str();
    check->add_option("--slot", o.slot, "the slot a law number without one of its own runs in, named");
    check->add_option("--family", o.family, "law family: solid, shell, user-solid, user-shell")
        ->capture_default_str()
        ->check(CLI::IsMember({"solid", "shell", "user-solid", "user-shell"}));
    auto* check_si = check->add_option("--si", o.si_text, "the law's input lines (SI text); \\n separates lines");
    check->add_option("--si-file", o.si_file, "a file holding the law's input lines")->excludes(check_si);
    check->add_option("--state", o.state, "N[:K] or VN[:K]: state carried from step to step, as for mat");
    check->add_option("--density", o.density, "density")->capture_default_str();
    // Steps count per segment here, and the upper limit is a sixteenth of mat's, by integer
    // division. The field is the one behind mat --steps, so the default is 100 here too.
    check->add_option("--steps", o.steps, "steps per segment of each path")->capture_default_str()
        ->check(CLI::Range(2, mat::max_steps / 16));
    // A field apart from mat's increment, because the defaults differ: 1e-4 here against 1e-5
    // there.
    check->add_option("--increment", o.check_increment, "strain increment per step of the paths")
        ->capture_default_str();
    check->add_option("--timestep", o.timestep, "time step")->capture_default_str();
    // The delimiter splits finite,threads into two entries. An empty list stands for all the
    // checks, and the names are not compared with the known ones at this point.
    check->add_option("--checks", o.checks, "the checks to run, comma separated (default: all)")->delimiter(',');
    check->add_option("--junit", o.junit, "write the outcomes as JUnit XML to this file");
    check->add_flag("--fpe", o.fpe, "trap floating-point exceptions inside the law");
    check->add_option("--unit-scales", o.unit_scales,
                      "units check: the factor of each field of the input lines into another unit system, in order "
                      "over the lines, comma separated (a field past the list keeps its value)")
        ->delimiter(',');
    check->add_option("--field-width", o.field_width, "units check: the width of the input lines' fields")
        ->capture_default_str()
        ->check(CLI::Range(2, 80));
    check->add_option("--stress-unit", o.stress_unit, "units check: a stress in the other system per stress here")
        ->capture_default_str();
    check->add_option("--density-unit", o.density_unit, "units check: the same for density")->capture_default_str();
    check->add_option("--time-unit", o.time_unit, "units check: the same for time")->capture_default_str();
    // No default is captured, since the stored 0 means every core and the help says so in words.
    check->add_option("--threads", o.threads, "threads check: points on threads at once (default: every core)");
    check->add_flag("--child", o.check_child)->group("");
    check->add_option("--run-dir", o.check_run_dir, "folder for the runs' SI/SO files, traces and replay files")
        ->capture_default_str();

    // Added to app rather than to mat, so this is zelhost test. It fills the same file list, JUnit
    // path and trap flag as mat test, but a run folder field of its own, which defaults to
    // zelhost-test.
    auto* all = m.all_test = app.add_subcommand(
        "test", "run test files of every kind (kind = law, the default, failure, element, spring, sensor, window, interface, mapped or reader): one line per check, JUnit XML "
                "on request");
    all->add_option("files", o.test_files, "test files (TOML)")->required()->check(CLI::ExistingFile);
    all->add_option("--junit", o.junit, "write the outcomes as JUnit XML to this file");
    all->add_flag("--fpe", o.fpe, "trap floating-point exceptions inside the routines");
    all->add_option("--run-dir", o.test_run_dir, "folder holding one run folder per test file")->capture_default_str();
    // app owns the subcommands and these pointers borrow them, so they must not outlive it. With
    // mat test or mat check, CLI11 counts mat as parsed too, so a caller has to ask about the
    // nested commands first.
    return m;
}

}  // namespace zelhost
