// What `zelhost mat` writes: the CSV of a run, its SVG plot, and warnings about the input.
#pragma once
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mat/driving.hpp"

namespace zelhost::mat {

// The CSV columns of a law run: step, eps_xx..., sig_xx..., sound_speed, time, then the
// state columns.
std::vector<std::string> csv_columns(const std::vector<std::string>& state_names);
// The run's columns and rows, whatever it ran.
void write_csv(std::ostream& out, const RunResult& result);
// Column `name` of every row, a derived column (derived.hpp) computed; empty if the run has
// no such column.
std::vector<double> column(const RunResult& result, const std::string& name);

// Values in replay files: 17 significant digits, a decimal point or exponent always.
std::string toml_number(double v);
std::string toml_array(const double* v, std::size_t n);
// A block of `n` doubles that holds integers, as the 32-bit integers it holds up to the
// last non-zero one: [1], where its bytes read as a double would be 4.9406564584124654e-324.
std::string toml_integers(const double* v, std::size_t n);
std::string toml_string(const std::string& s);
// SI lines as a TOML array of strings, one per line.
std::string si_lines(const std::string& si_text);
// The count of the values up to the last non-zero one.
std::size_t used_values(const double* v, std::size_t n);

// Text made safe inside XML attributes and elements (the SVG plot, the JUnit report).
std::string xml_escaped(const std::string& text);

struct Curve {
    std::string label;
    std::vector<double> x, y;
    bool reference = false;  // drawn dashed
};
// A plot with round-number ticks, a grid, a title and a legend; NaN points leave a gap.
std::string svg_plot(const std::string& title, const std::string& xlabel, const std::string& ylabel,
                     const std::vector<Curve>& curves);

// "xx:xx,yy:xx", "activity:epsp" or "q:time": pairs of columns (y, x), a component naming
// the stress on the left and the strain on the right (sig_yy against eps_xx); false on a
// bad list or a name that is none of `columns` (with_derived() of the run's).
using PlotPairs = std::vector<std::pair<std::string, std::string>>;
bool parse_plot(const std::string& text, PlotPairs& pairs, const std::vector<std::string>& columns);
// One plot of a run: its curves and, if given, its title.
struct Plot {
    std::string title;
    PlotPairs pairs;
};
// The run's curves, each labelled with its column and its source: "sig_xx (run)", or
// "sig_xx against eps_xx (run)" when the plot's curves have different x columns.
std::vector<Curve> plot_curves(const RunResult& result, const PlotPairs& pairs);
// Where plot `index` (0-based) of a run goes: `first` itself, then STEM-2.svg, STEM-3.svg ...
std::string plot_file(const std::string& first, std::size_t index);
// The axis labels and the title's subject of a plot: "stress xx", "strain xx", ...
std::string plot_ylabel(const PlotPairs& pairs);
std::string plot_xlabel(const PlotPairs& pairs);
// What a failure test plots unless it says: the activity against the plastic strain.
std::string default_plot(const RunSetup& setup);

// Warnings for SI lines whose 20-column fields hold blanks between digits, which a
// Fortran F20.0 field ignores ("210000 0.3" reads as 2100000.3).
std::vector<std::string> blank_field_warnings(const std::string& si_text);

}  // namespace zelhost::mat
