// zelhost mat: a material point driver. One element, one reader call, then one stress
// update per step (several when Newton iterates), the element's storage carried from
// step to step; and `mat test`, which runs test files and compares with references.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "mat/run.hpp"
#include "mat/checks.hpp"
#include "mat/derived.hpp"
#include "mat/diagnostics.hpp"
#include "mat/driving.hpp"
#include "mat/output.hpp"
#include "mat/report.hpp"
#include "mat/run_results.hpp"
#include "core/capture.hpp"

#include "platform/platform.hpp"

namespace zelhost {
namespace {

namespace fs = std::filesystem;

// Where a non-finite value was made is found by trapping it, or by a build that checks.
constexpr const char* non_finite_hint =
    "zelhost: to stop where the value is made, run again with --fpe, or build the routine with "
    "zeluser-build --debug";
using namespace mat;

int usage(const std::string& message) {
    std::fprintf(stderr, "zelhost: %s\n", message.c_str());
    return exit_usage;
}

// Whether the file written through `out` is whole: a missing folder, a full disk or
// /dev/full are reported, never taken for a written file.
bool written(std::ofstream& out) {
    out.flush();
    out.close();
    return !out.fail();
}

int output_failed(const fs::path& path) {
    std::fprintf(stderr, "zelhost: cannot write %s\n", path.string().c_str());
    return exit_output_failed;
}

// Takes the run folder (the current one) for this process until it ends: two runs in one
// folder would read each other's SI files. The lock goes with the process, however it ends.
bool lock_run_folder() { return platform::hold_lock(".zelhost-lock"); }

// Runs the law along the setup's loading in `run_dir`, writes the trace, CSV and SVG, and
// says what failed on standard error.
int execute(const Session& s, const RunSetup& setup, const std::vector<Plot>& plots,
            const fs::path& csv_path, const fs::path& svg_path, const std::string& run_dir, const TestFile* test,
            RunResult& result, std::vector<std::string>* svgs = nullptr) {
    for (const std::string& w : blank_field_warnings(setup.si_text))
        std::fprintf(stderr, "zelhost: warning: %s\n", w.c_str());
    fs::create_directories(run_dir);
    fs::current_path(run_dir);
    if (!lock_run_folder())
        return usage("the run folder " + fs::current_path().string() +
                     " is in use by another run; give this run a --run-dir of its own");
    std::ofstream trace("trace.log");
    std::string replay = (fs::current_path() / "replay.toml").string();
    fs::remove(replay);  // an earlier failure's, which this run would else seem to have left
    std::string subject = setup.kind == Kind::law      ? " law " + std::to_string(setup.law)
                          : setup.kind == Kind::spring ? " type " + std::to_string(setup.spring_type)
                          : setup.kind == Kind::element ? " type " + std::to_string(setup.element.type)
                          : setup.kind == Kind::mapped
                              ? (setup.mapped.family->typed ? " type " + std::to_string(setup.mapped.type) : std::string())
                                                       : " failure model " + std::to_string(setup.failure.model);
    std::string title = (setup.title.empty() ? "" : setup.title + ": ") + setup.family->name + subject + ", " +
                        setup.loading.description;
    // The plots, and the list of their files for the run report; the first file that could
    // not be written, if one.
    auto write_plots = [&](const RunResult& rows) {
        fs::path failed;
        std::ofstream plot_list("plots.txt");
        for (std::size_t k = 0; k < plots.size(); ++k) {
            const PlotPairs& plot = plots[k].pairs;
            std::vector<Curve> curves = plot_curves(rows, plot);
            if (test)
                for (Curve& c : reference_curves(*test, rows, plot)) curves.push_back(c);
            const fs::path file = plot_file(svg_path.string(), k);
            std::ofstream svg(file);
            const std::string text =
                svg_plot(plots[k].title.empty() ? title : plots[k].title, plot_xlabel(plot), plot_ylabel(plot), curves);
            svg << text;
            if (svgs) svgs->push_back(text);
            plot_list << file.string() << "\n";
            if (!written(svg) && failed.empty()) failed = file;
        }
        return failed;
    };
    result = drive(s, setup, trace, std::cerr, replay, [&](const RunResult& so_far) {
        RunResult rows = so_far;
        with_initial_row(rows);
        std::ofstream csv(csv_path);
        write_csv(csv, rows);
        csv.close();
        write_plots(rows);
        std::ofstream("listing.txt") << rows.listing;
    });
    with_initial_row(result);
    if (!result.listing.empty())
        std::printf("SO listing of the reader:\n%s", result.listing.c_str());
    std::ofstream("listing.txt") << result.listing;  // for the run report
    std::ofstream csv(csv_path);
    write_csv(csv, result);
    // A run that failed says so first; an output that could not be written is said after.
    fs::path unwritten;
    if (!written(csv)) unwritten = csv_path;
    fs::path plot_failed = write_plots(result);
    if (unwritten.empty()) unwritten = plot_failed;
    if (!written(trace) && unwritten.empty()) unwritten = fs::current_path() / "trace.log";
    if (result.exit_code != exit_passed) {
        std::fprintf(stderr, "zelhost: %s\n", result.message.c_str());
        if (result.exit_code == exit_non_finite && !setup.fpe) std::fprintf(stderr, "%s\n", non_finite_hint);
        if (!result.replay_file.empty())
            std::fprintf(stderr, "zelhost: replay file %s (zelhost mat --replay %s)\n", result.replay_file.c_str(),
                         result.replay_file.c_str());
    }
    if (!unwritten.empty()) {
        int code = output_failed(unwritten);
        return result.exit_code != exit_passed ? result.exit_code : code;
    }
    return result.exit_code;
}

}  // namespace

std::string si_from_options(const MatOptions& o, std::string& error) {
    if (o.si_text.empty() && o.si_file.empty()) {
        error = "mat needs the law's input lines: --si TEXT or --si-file FILE";
        return "";
    }
    if (!o.si_file.empty()) {
        if (!file_exists(o.si_file)) {
            error = "cannot read the SI file " + o.si_file;
            return "";
        }
        return read_file_bytes(o.si_file);  // the user's file as it is, whatever its line ends
    }
    // "\n" in the option text separates lines.
    std::string lines;
    for (std::size_t k = 0; k < o.si_text.size(); ++k) {
        if (o.si_text[k] == '\\' && k + 1 < o.si_text.size() && o.si_text[k + 1] == 'n') {
            lines += '\n';
            ++k;
        } else {
            lines += o.si_text[k];
        }
    }
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
    return lines;
}

namespace {

// One test file, in this process: the run, the checks, one results line per check.
int run_test_file(const Session& s, const MatOptions& o) {
    TestFile test;
    std::string error;
    std::ofstream results;
    if (!o.results.empty()) results.open(o.results);
    set_run_results(&results);
    auto finish = [&](int code, const std::string& message) {
        end_run_results(code, message);
        return code;
    };
    if (!load_test(o.test_file, test, error)) {
        std::fprintf(stderr, "zelhost: %s\n", error.c_str());
        return finish(exit_usage, error);
    }
    test.run.fpe = o.fpe;
    fs::path dir = fs::absolute(o.run_dir);
    if (test.run.kind == Kind::reader) {
        fs::create_directories(dir);
        fs::current_path(dir);
        ReaderResult read;
        std::vector<CheckOutcome> checks = run_reader_test(s, test.reader, read);
        std::ofstream("trace.log") << read.printed.trace << read.buffer_note;
        if (!read.printed.listing.empty()) std::printf("SO listing of the reader:\n%s", read.printed.listing.c_str());
        bool all = true;
        for (const CheckOutcome& c : checks) {
            write_check_result(results, c);
            all = all && c.passed;
        }
        return finish(all ? exit_passed : exit_check_failed, all ? "" : "a check failed");
    }
    RunResult result;
    int code = execute(s, test.run, test.plots, dir / (test.name + ".csv"), dir / (test.name + ".svg"), dir.string(),
                       &test, result);
    if (code != exit_passed) return finish(code, result.message);
    bool all = true;
    for (const CheckOutcome& c : evaluate(test, result)) {
        write_check_result(results, c);
        all = all && c.passed;
    }
    return finish(all ? exit_passed : exit_check_failed, all ? "" : "a check failed");
}

// The run report of a run in `dir`, whose output is in `log`, from the files it left there.
void write_report(const fs::path& dir, const std::string& title, const std::string& subject, int exit_code,
                  const std::string& message, const std::vector<CheckOutcome>& checks, const fs::path& log,
                  const MatOptions& o, const fs::path& csv, const fs::path& html) {
    std::vector<std::string> plots;
    std::ifstream list(dir / "plots.txt");
    for (std::string line; std::getline(list, line);) plots.push_back(line);
    RunReport r = report_of_folder(dir.string(), plots, fs::exists(log) ? log.string() : "");
    r.title = title;
    r.subject = subject;
    r.exit_code = exit_code;
    r.message = message;
    r.checks = checks;
    if (fs::exists(csv)) r.csv = csv.string();
    const fs::path replay = dir / "replay.toml";
    if (exit_code != exit_passed && exit_code != exit_check_failed && fs::exists(replay))
        r.replay = platform::quote_argument(o.program) + " --library " + platform::quote_argument(o.library) +
                   " mat --replay " + platform::quote_argument(replay.string());
    std::ofstream out(html);
    out << html_report(r);
}

// `mat test`: every file in a process of its own, so that a crash or host_stop ends only
// its own file.
int run_tests(const MatOptions& o) {
    std::vector<FileOutcome> outcomes;
    int code = exit_passed;
    fs::path root = fs::absolute(o.run_dir);
    fs::create_directories(root);
    // Files of one name get folders and report names of their own: the name as given,
    // without its extension, and a folder told apart by a hash of the file's path. Each
    // folder notes whose it is, so a file of a name that another file's earlier run left a
    // folder of takes the hashed folder too, and neither run overwrites the other's.
    std::map<std::string, int> stems;
    for (const std::string& file : o.test_files) ++stems[fs::path(file).stem().string()];
    std::set<std::string> folders;
    for (const std::string& file : o.test_files) {
        FileOutcome f;
        f.file = file;
        f.name = fs::path(file).stem().string();
        const std::string source = fs::weakly_canonical(fs::absolute(file)).generic_string();
        std::string folder = f.name;
        const std::string owner = zelhost::read_file_bytes((root / folder / "source.txt").string());
        if (stems[f.name] > 1 || (!owner.empty() && owner != source + "\n")) {
            f.name = (fs::path(file).parent_path() / fs::path(file).stem()).generic_string();
            std::uint32_t hash = 2166136261u;
            for (char c : source) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", hash);
            folder += std::string("-") + hex;
        }
        const std::string base = folder;
        for (int k = 2; !folders.insert(folder).second; ++k) folder = base + "-" + std::to_string(k);
        fs::path dir = root / folder;
        fs::create_directories(dir);
        std::ofstream(dir / "source.txt", std::ios::binary) << source << "\n";
        fs::path results = dir / "results.txt", log = dir / "run.log";
        fs::remove(results);
        std::vector<std::string> command{o.program,       "--library", o.library,  "mat",     "--test-file",
                                         file,            "--results", results.string(), "--run-dir", dir.string()};
        if (o.fpe) command.push_back("--fpe");
        f.exit_code = platform::run_program(command, log.string());
        // Ctrl-C reaches the whole process group: it stops the run, not just this file.
        if (platform::interrupted(f.exit_code)) {
            std::printf("FAIL %s: run: interrupted (see %s)\n%zu of %zu test files run; interrupted\n", f.name.c_str(),
                        log.string().c_str(), outcomes.size() + 1, o.test_files.size());
            std::fflush(stdout);
            std::signal(SIGINT, SIG_DFL);
            std::raise(SIGINT);
            return f.exit_code;
        }
        RunResults child = read_run_results(results.string());
        f.checks = child.checks;
        // A run that ended before its results (host_stop(0), a STOP or exit(0) the exit
        // report did not see) has not passed, whatever its status.
        if (!child.finished && (f.exit_code == exit_passed || f.exit_code == exit_check_failed))
            f.exit_code = exit_process_ended;
        if (f.exit_code != exit_passed && f.exit_code != exit_check_failed) {
            // The run's own word when it could give one, else its log (a crash, host_stop).
            f.message = child.finished ? child.message : "";
            if (f.message.empty()) f.message = failure_reason_of_log(log.string());
            if (f.message.empty()) f.message = run_ended_message(f.exit_code);
        }
        const std::string stem = fs::path(file).stem().string();
        write_report(dir, f.name, f.file, f.exit_code, f.message, f.checks, log, o, dir / (stem + ".csv"),
                     dir / (stem + ".html"));
        for (const CheckOutcome& c : f.checks)
            std::printf("%s %s: %s: %s\n", c.passed ? "PASS" : "FAIL", f.name.c_str(), c.name.c_str(),
                        c.detail.c_str());
        if (f.exit_code != exit_passed && f.exit_code != exit_check_failed)
            std::printf("FAIL %s: run: %s (exit %d; see %s)\n", f.name.c_str(), f.message.c_str(), f.exit_code,
                        log.string().c_str());
        if (f.exit_code != exit_passed && code == exit_passed) code = f.exit_code;
        if (f.exit_code == exit_usage) code = exit_usage;
        outcomes.push_back(f);
    }
    int checks = 0, failed = 0;
    for (const FileOutcome& f : outcomes)
        for (const CheckOutcome& c : f.checks) ++checks, failed += c.passed ? 0 : 1;
    int files_failed = 0;
    for (const FileOutcome& f : outcomes) files_failed += f.exit_code != exit_passed ? 1 : 0;
    std::printf("%zu test files, %d failed; %d checks, %d failed\n", outcomes.size(), files_failed, checks, failed);
    if (!o.junit.empty()) {
        std::ofstream out(o.junit);
        out << junit_xml(outcomes, o.suite);
        if (!written(out)) return output_failed(o.junit);
    }
    return code;
}

}  // namespace

int run_mat(const Session& s, const MatOptions& o) {
    if (!o.test_file.empty()) return run_test_file(s, o);
    if (!o.replay.empty()) {
        TestFile test;
        std::string error;
        if (!load_test(o.replay, test, error)) return usage(error);
        if (!test.run.has_start) return usage(o.replay + ": not a replay file (it has no [replay] table)");
        test.run.fpe = test.run.fpe || o.fpe;
        fs::path csv_path = fs::absolute(o.csv), svg_path = fs::absolute(o.svg);
        RunResult result;
        int code = execute(s, test.run, test.plots, csv_path, svg_path, o.run_dir, nullptr, result);
        if (code == exit_passed) std::printf("replay of step %d passed: the step completes\n", test.run.start.step);
        return code;
    }
    RunSetup setup;
    std::string error;
    setup.si_text = si_from_options(o, error);
    if (!error.empty()) return usage(error);
    setup.family = find_family(o.family, Kind::law);
    if (!setup.family) return usage("unknown --family " + o.family);
    setup.law = o.law;
    setup.slot = o.slot;
    setup.density = o.density;
    setup.fpe = o.fpe;
    setup.newton.tolerance = o.tolerance;
    setup.newton.iterations = o.iterations;
    setup.newton.min_substep = o.min_substep;
    for (const std::string& text : o.state) {
        StateColumn c;
        if (!parse_state(text, c)) return usage(std::string("--state wants ") + state_forms + ", not " + text);
        setup.state.push_back(c);
    }
    for (const std::string& text : o.initial) {
        const std::size_t equals = text.find('=');
        std::size_t used = 0;
        double value = 0;
        try {
            if (equals != std::string::npos) value = std::stod(text.substr(equals + 1), &used);
        } catch (...) {
            used = 0;
        }
        if (equals == std::string::npos || used == 0 || equals + 1 + used != text.size())
            return usage("--initial wants NAME=VALUE, not " + text);
        const std::string name = text.substr(0, equals);
        if (std::string why = initial_error(setup, name); !why.empty()) return usage("--initial " + text + ": " + why);
        setup.initial.emplace_back(name, value);
    }
    Plot plot;
    if (!parse_plot(o.plot, plot.pairs, with_derived(run_columns(setup))))
        return usage("--plot wants pairs of columns such as xx:xx, yy:xx, state_53:xx or q:time, not " + o.plot);
    setup.loading_origin = "--path " + o.path;
    bool named = is_named_path(o.path);
    if (named ? !named_path(o.path, o.steps, o.increment, o.timestep, setup.loading, error)
              : !csv_path(o.path, o.timestep, setup.loading, error))
        return usage(error);
    // Output paths are taken as given, before the driver moves into its run folder.
    fs::path csv_file = fs::absolute(o.csv), svg_file = fs::absolute(o.svg);
    RunResult result;
    int code = execute(s, setup, {plot}, csv_file, svg_file, o.run_dir, nullptr, result);
    if (code != exit_passed) return code;
    std::printf("law %d, %zu steps along %s: final stress", o.law, setup.loading.steps.size(), o.path.c_str());
    for (int c = 0; c < 6; ++c) std::printf(" %s %.6g", component_names[c], result.last(std::string("sig_") + component_names[c]));
    std::printf(", sound speed %.6g\nCSV %s, plot %s, SI/SO files and trace.log in %s\n",
                result.last("sound_speed"), csv_file.string().c_str(),
                svg_file.string().c_str(), fs::current_path().string().c_str());
    return exit_passed;
}

int run_mat_tests(const MatOptions& o) { return run_tests(o); }

int run_mat_report(const MatOptions& o) {
    // The run goes on in a process of its own, as a test file's does, so that the report is
    // written whatever the routine does to its process (a crash, STOP, host_stop).
    fs::path dir = fs::absolute(o.run_dir), html = fs::absolute(o.report);
    fs::create_directories(dir);
    fs::path log = dir / "run.log";
    std::vector<std::string> command{o.program};
    for (std::size_t k = 0; k < o.arguments.size(); ++k) {
        const std::string& a = o.arguments[k];
        if (a == "--report") {
            ++k;
            continue;
        }
        if (a.rfind("--report=", 0) == 0) continue;
        command.push_back(a);
    }
    int code = platform::run_program(command, log.string());
    std::string output;  // the run's lines, without a Windows run's CR before each LF
    if (fs::exists(log))
        for (std::string line : split_lines(read_file_bytes(log.string()))) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            output += line + "\n";
        }
    std::fputs(output.c_str(), stdout);
    std::string message = failure_reason(split_lines(output));
    if (code != exit_passed && message.empty()) message = run_ended_message(code);
    std::string title = "zelhost mat";
    for (const std::string& a : o.arguments) title += " " + a;
    write_report(dir, o.replay.empty() ? "law " + std::to_string(o.law) : "replay " + o.replay, title, code,
                 message, {}, log, o, fs::absolute(o.csv), html);
    std::ofstream check(html, std::ios::app);
    if (!written(check)) {
        int failed = output_failed(html);
        return code != exit_passed ? code : failed;
    }
    std::printf("report %s\n", html.string().c_str());
    return code;
}

}  // namespace zelhost
