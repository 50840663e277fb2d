// zelhost: the reference host as a program. It loads the library the way the solver's
// starter and engine do and drives its entry points: `info` checks a build, `demo` plays a
// whole session over the samples, `mat` drives a material law along a strain path, `test`
// runs test files of every routine family.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "cli/commands.hpp"
#include "mat/diagnostics.hpp"
#include "core/exit_codes.hpp"
#include "core/session.hpp"

namespace {

std::string self_path(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::canonical(std::filesystem::absolute(argv0), ec);
    if (ec) self = std::filesystem::absolute(argv0);
    return self.string();
}

std::string library_beside(const char* argv0) {
    return (std::filesystem::path(self_path(argv0)).parent_path() / ZELHOST_DEFAULT_LIBRARY).string();
}

// The library a user names: a relative path, a bare file name too, is taken in the working
// folder, as the user sees it; the loader would search its own path for a bare name.
std::string library_named(const std::string& path) {
    if (path.empty() || std::filesystem::path(path).has_root_path()) return path;
    return std::filesystem::absolute(path).string();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zelhost: runs the user library the way the solver's starter and engine do"};
    app.require_subcommand(0, 1);
    // The global options stand before or after the subcommand. A word starting with '/' is
    // a path (on Windows too: "/work/law.toml" is one on the current drive), never an option.
    app.fallthrough();
    app.allow_windows_style_options(false);
    zelhost::CommonOptions common;
    common.library = library_beside(argv[0]);
    app.add_option("--library", common.library, "the library to load")->capture_default_str();
    app.add_option("--expect-id", common.expected_id, "fail unless the library's identity code is this");

    auto* info = app.add_subcommand("info", "show the library's identity code and the entry points it exports");

    zelhost::DemoOptions demo;
    auto* demo_cmd = app.add_subcommand("demo", "play one starter and engine session over every working sample");
    demo_cmd->add_option("--run-dir", demo.run_dir, "folder for SI/SO files, trace log, relayed lines and CSV")
        ->capture_default_str();

    zelhost::MatOptions mat;
    zelhost::MatCommand mat_cmd = zelhost::add_mat_command(app, mat);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is an answer; anything else is a command line zelhost cannot run.
        return app.exit(e) == 0 ? zelhost::exit_passed : zelhost::exit_usage;
    }
    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stdout);
        return zelhost::exit_usage;
    }
    common.library = library_named(common.library);
    if (mat_cmd.check->parsed()) {
        mat.program = self_path(argv[0]);
        mat.library = common.library;
    }
    if (mat_cmd.test->parsed() || mat_cmd.all_test->parsed()) {
        if (mat_cmd.all_test->parsed()) {
            mat.suite = "zelhost test";
            mat.run_dir = mat.test_run_dir;
        }
        mat.program = self_path(argv[0]);
        mat.library = common.library;
        return zelhost::run_mat_tests(mat);
    }
    if (mat_cmd.mat->parsed() && !mat.report.empty() && mat.test_file.empty()) {
        mat.program = self_path(argv[0]);
        mat.library = common.library;
        mat.arguments.assign(argv + 1, argv + argc);
        return zelhost::run_mat_report(mat);
    }
    // Before the library gets its service table: a library that chains fatal signals to
    // the handler it found reaches this one.
    if (mat_cmd.mat->parsed()) zelhost::mat::install_crash_report();

    std::string error;
    auto session = zelhost::Session::open(common.library, error);
    if (!session) {
        std::fprintf(stderr, "zelhost: %s\n", error.c_str());
        return zelhost::exit_library_failed;
    }
    if (common.expected_id && session->identity_code() != *common.expected_id) {
        std::fprintf(stderr, "zelhost: %s has identity code %d, expected %d\n", common.library.c_str(),
                     session->identity_code(), *common.expected_id);
        return zelhost::exit_library_failed;
    }
    try {
        if (info->parsed()) return zelhost::run_info(*session);
        if (demo_cmd->parsed()) return zelhost::run_demo(*session, demo);
        if (mat_cmd.check->parsed()) return zelhost::run_mat_check(*session, mat);
        if (mat_cmd.mat->parsed()) return zelhost::run_mat(*session, mat);
    } catch (const std::runtime_error& e) {
        // An input file a routine was to read could not be written (a full file system):
        // no routine ran, so the process does not end in one.
        zelhost::mat::current_call().entry = nullptr;
        std::fflush(stdout);
        std::fprintf(stderr, "zelhost: %s\n", e.what());
        return zelhost::exit_output_failed;
    }
    return zelhost::exit_library_failed;  // not reached: every subcommand is run above
}
