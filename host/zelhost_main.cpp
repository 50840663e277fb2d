// zelhost: the reference host as a program. It loads the library the way the solver's
// starter and engine do and drives its entry points: `info` checks a build, `demo` plays a
// whole session over the samples, `mat` drives a material law along a strain path.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.hpp"
#include "zelhost/session.hpp"

namespace {

// Looks in the folder of the program file itself, with symbolic links followed, so a link to
// zelhost elsewhere still finds the library next to the real file. When the path cannot be
// resolved, the plain absolute form of argv0 is used.
std::string library_beside(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::canonical(std::filesystem::absolute(argv0), ec);
    if (ec) self = std::filesystem::absolute(argv0);
    return (self.parent_path() / ZELHOST_DEFAULT_LIBRARY).string();
}

}  // namespace

// Parses the command line, opens the session, compares the identity code and then runs one
// subcommand, whose result is the exit code. A library that cannot be opened or has another
// identity gives 1, a command line that cannot be run gives usage_exit_code.
int main(int argc, char** argv) {
    CLI::App app{"zelhost: runs the user library the way the solver's starter and engine do"};
    // Zero subcommands must pass the parser, so that the check after parsing can print the help.
    app.require_subcommand(0, 1);
    zelhost::CommonOptions common;
    // Has to be set before the option is added, because capture_default_str records the value of
    // that moment for the help text.
    common.library = library_beside(argv[0]);
    app.add_option("--library", common.library, "the library to load")->capture_default_str();
    app.add_option("--expect-id", common.expected_id, "fail unless the library's identity code is this");

    auto* info = app.add_subcommand("info", "show the library's identity code and the entry points it exports");

    zelhost::DemoOptions demo;
    auto* demo_cmd = app.add_subcommand("demo", "play one starter and engine session over every working sample");
    demo_cmd->add_option("--run-dir", demo.run_dir, "folder for SI/SO files, trace log, relayed lines and CSV")
        ->capture_default_str();

    zelhost::MatOptions mat;
    auto* mat_cmd = app.add_subcommand("mat", "drive a material law (ST_LECM / ENG_SIGEPS) along a strain path");
    mat_cmd->add_option("--law", mat.law, "law number handed to ST_LECM and ENG_SIGEPS")->capture_default_str();
    auto* si = mat_cmd->add_option("--si", mat.si_text, "the law's input lines (SI text); \\n separates lines");
    // Giving both --si and --si-file is a parse error, so neither has to win over the other.
    mat_cmd->add_option("--si-file", mat.si_file, "a file holding the law's input lines")->excludes(si);
    mat_cmd->add_option("--path", mat.path,
                        "strain path: uniaxial, shear, volumetric, or a CSV file of six strain increments per step")
        ->capture_default_str();
    // A step count of 0 or below is refused while parsing, before a library is loaded.
    mat_cmd->add_option("--steps", mat.steps, "number of steps (ignored for a CSV path)")->capture_default_str()
        ->check(CLI::PositiveNumber);
    mat_cmd->add_option("--increment", mat.increment, "strain increment per step")->capture_default_str();
    mat_cmd->add_option("--timestep", mat.timestep, "time step")->capture_default_str();
    mat_cmd->add_option("--density", mat.density, "density")->capture_default_str();
    mat_cmd->add_option("--csv", mat.csv, "CSV output (step, strains, stresses, sound speed)")->capture_default_str();
    mat_cmd->add_option("--svg", mat.svg, "SVG plot output")->capture_default_str();
    mat_cmd->add_option("--plot", mat.plot, "stress against strain components to plot, e.g. xx:xx or xy:xy")
        ->capture_default_str();
    mat_cmd->add_option("--run-dir", mat.run_dir, "folder for the SI/SO files and the trace log")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is an answer; anything else is a command line zelhost cannot run.
        return app.exit(e) == 0 ? 0 : zelhost::usage_exit_code;
    }
    // Reached when no subcommand was named, even if options were; the help is printed, but the
    // exit code still tells a script that nothing was run.
    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stdout);
        return zelhost::usage_exit_code;
    }

    std::string error;
    // Opened only after the command line was accepted, so --help works without a library.
    auto session = zelhost::Session::open(common.library, error);
    if (!session) {
        std::fprintf(stderr, "zelhost: %s\n", error.c_str());
        return 1;
    }
    // The first test asks whether the option was given, not for its value, so an expected code of
    // 0 is compared too.
    if (common.expected_id && session->identity_code() != *common.expected_id) {
        std::fprintf(stderr, "zelhost: %s has identity code %d, expected %d\n", common.library.c_str(),
                     session->identity_code(), *common.expected_id);
        return 1;
    }
    if (info->parsed()) return zelhost::run_info(*session);
    if (demo_cmd->parsed()) return zelhost::run_demo(*session, demo);
    if (mat_cmd->parsed()) return zelhost::run_mat(*session, mat);
    // One of the three lines above returns for the subcommands defined here; a fourth subcommand
    // needs its own line before this one.
    return 1;
}
