// The options of `zelhost mat`, `zelhost mat test` and `zelhost test`.
#pragma once
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zelhost {

struct MatOptions {
    int law = 29;
    std::string slot;  // --slot: the slot the law number is asked to run in
    std::string family = "solid";
    std::string si_text;
    std::string si_file;
    std::string path = "uniaxial";
    int steps = 100;
    double increment = 1e-5;
    double timestep = 1e-6;
    double density = 7.8e-9;
    std::string csv = "mat.csv";
    std::string svg = "mat.svg";
    std::string plot = "xx:xx";
    std::string run_dir = "zelhost-mat";
    std::vector<std::string> state;
    std::vector<std::string> initial;  // NAME=VALUE
    bool fpe = false;
    double tolerance = 1e-10;
    int iterations = 25;
    double min_substep = 1.0 / 1024;
    std::string replay;
    std::string report;                  // --report FILE.html
    std::vector<std::string> arguments;  // the command line after the program's name, for the report's run
    // mat test, test
    std::vector<std::string> test_files;
    std::string junit;
    std::string suite = "zelhost mat test";  // the JUnit name of the run
    std::string test_run_dir = "zelhost-test";  // zelhost test's
    // One test file run by `mat test` in a process of its own.
    std::string test_file;
    std::string results;
    // How `mat test` starts those processes.
    std::string program;
    std::string library;
    // mat check
    std::string check_file;               // a law's test file, instead of the law options
    std::vector<std::string> checks;      // the checks to run; none: all
    double check_increment = 1e-4;        // strain per step of the check's paths
    std::string check_run_dir = "zelhost-check";
    // units: the law's input fields scaled one by one into another consistent unit system
    std::vector<double> unit_scales;      // per SI field, in order over the lines; 1 past the list
    int field_width = 20;
    double stress_unit = 1, density_unit = 1, time_unit = 1;
    int threads = 0;                      // threads check: points at once; 0: every core
    bool check_child = false;             // one check's process, started by mat check
};

struct MatCommand {
    CLI::App* mat = nullptr;
    CLI::App* test = nullptr;      // mat test
    CLI::App* check = nullptr;     // mat check
    CLI::App* all_test = nullptr;  // test: every kind of test file; mat test is its alias
};
MatCommand add_mat_command(CLI::App& app, MatOptions& options);

}  // namespace zelhost
