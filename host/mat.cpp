// zelhost mat: a material point driver. One element, one reader call, then one stress
// update per step along a strain path, the stresses carried from step to step.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "zelhost/calls.hpp"
#include "zelhost/capture.hpp"

#ifdef _WIN32
#include <io.h>
// Lets the terminal check in run_mat use one name on both platforms.
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace zelhost {
namespace {

using Six = std::array<double, 6>;
// This order is the component index everywhere below: in strain rows, stress arrays, --plot names
// and CSV columns.
const char* const component_names[6] = {"xx", "yy", "zz", "xy", "yz", "zx"};

// Gives the index 0 to 5, or -1 for any other text, the empty string included.
int component(const std::string& name) {
    for (int c = 0; c < 6; ++c)
        if (name == component_names[c]) return c;
    return -1;
}

// The strain increments of every step, or an error message.
bool strain_path(const MatOptions& o, std::vector<Six>& steps, std::string& error) {
    // Starts at zero, so a named path sets only its own components.
    Six step{};
    if (o.path == "uniaxial") {
        step[0] = o.increment;
    } else if (o.path == "shear") {
        step[3] = o.increment;
    } else if (o.path == "volumetric") {
        step[0] = step[1] = step[2] = o.increment;
    } else {
        // Any other word is taken as a file name; a file called shear needs a path such as
        // ./shear.
        std::ifstream in(o.path);
        if (!in) {
            error = "cannot read the strain path file " + o.path;
            return false;
        }
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            // Skipped lines have already been counted, so the number in an error matches the file.
            // A comment needs its # in the first column.
            if (line.empty() || line[0] == '#') continue;
            // Commas become blanks, so comma-separated and blank-separated rows parse alike.
            std::replace(line.begin(), line.end(), ',', ' ');
            std::istringstream fields(line);
            Six row{};
            // Fewer than six numbers is an error; anything after the sixth is ignored.
            for (double& v : row)
                if (!(fields >> v)) {
                    error = o.path + ":" + std::to_string(number) + ": expected six strain increments";
                    return false;
                }
            steps.push_back(row);
        }
        if (steps.empty()) {
            error = o.path + ": no strain increments";
            return false;
        }
        // A file gives one step per row, so the step count and increment options play no part.
        return true;
    }
    steps.assign(static_cast<std::size_t>(o.steps), step);
    return true;
}

std::string svg_plot(const std::vector<double>& xs, const std::vector<double>& ys, const std::string& xlabel,
                     const std::string& ylabel) {
    const double w = 640, h = 420, left = 80, right = 20, top = 20, bottom = 50;
    // Ranges start at zero, so both axes stay in view: strains from 0.001 to 0.005 plot over 0 to
    // 0.005.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (double v : xs) xmin = std::min(xmin, v), xmax = std::max(xmax, v);
    for (double v : ys) ymin = std::min(ymin, v), ymax = std::max(ymax, v);
    // A flat range would divide by zero in px and py, so it is widened to 1.
    if (xmax == xmin) xmax = xmin + 1;
    if (ymax == ymin) ymax = ymin + 1;
    auto px = [&](double v) { return left + (v - xmin) / (xmax - xmin) * (w - left - right); };
    // SVG y grows downwards, so the value is subtracted: ymin lands at 370 and ymax at 20.
    auto py = [&](double v) { return h - bottom - (v - ymin) / (ymax - ymin) * (h - top - bottom); };
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<line x1=\"" << left << "\" y1=\"" << py(0) << "\" x2=\"" << w - right << "\" y2=\"" << py(0)
        << "\" stroke=\"#999\"/>\n"
        << "<line x1=\"" << px(0) << "\" y1=\"" << top << "\" x2=\"" << px(0) << "\" y2=\"" << h - bottom
        << "\" stroke=\"#999\"/>\n<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2\" points=\"";
    // Needs ys to be at least as long as xs; run_mat pushes to both together.
    for (std::size_t k = 0; k < xs.size(); ++k) svg << px(xs[k]) << ',' << py(ys[k]) << ' ';
    svg << "\"/>\n<text x=\"" << w / 2 << "\" y=\"" << h - 15 << "\" text-anchor=\"middle\" font-family=\"sans-serif\">"
        << xlabel << " (" << xmin << " .. " << xmax << ")</text>\n"
        << "<text x=\"15\" y=\"" << h / 2 << "\" transform=\"rotate(-90 15 " << h / 2
        << ")\" text-anchor=\"middle\" font-family=\"sans-serif\">" << ylabel << " (" << ymin << " .. " << ymax
        << ")</text>\n</svg>\n";
    return svg.str();
}

}  // namespace

// Checks the options and reads the input files first, while relative paths still refer to the
// caller's directory, then moves into the run folder, calls the reader and drives one element
// through the steps.
int run_mat(const Session& s, const MatOptions& o) {
    std::string si_text = o.si_text;
    if (o.si_text.empty() && o.si_file.empty()) {
        std::fprintf(stderr, "zelhost: mat needs the law's input lines: --si TEXT or --si-file FILE\n");
        return 1;
    }
    // A file wins when both options are given, and its text is passed on unchanged.
    if (!o.si_file.empty()) {
        if (!file_exists(o.si_file)) {
            std::fprintf(stderr, "zelhost: cannot read the SI file %s\n", o.si_file.c_str());
            return 1;
        }
        si_text = read_file(o.si_file);
    } else {
        // "\n" in the option text separates lines.
        std::string lines;
        // Only backslash followed by n is converted; any other backslash stays as typed.
        for (std::size_t k = 0; k < si_text.size(); ++k) {
            if (si_text[k] == '\\' && k + 1 < si_text.size() && si_text[k + 1] == 'n') {
                lines += '\n';
                ++k;
            } else {
                lines += si_text[k];
            }
        }
        si_text = lines;
        // Completes the last line, as in a text file.
        if (!si_text.empty() && si_text.back() != '\n') si_text += '\n';
    }
    // Splits at the first colon. Without one, the whole text is tried as the stress component and
    // the strain index becomes -1, which is rejected below.
    std::size_t colon = o.plot.find(':');
    int stress_c = component(o.plot.substr(0, colon));
    int strain_c = colon == std::string::npos ? -1 : component(o.plot.substr(colon + 1));
    if (stress_c < 0 || strain_c < 0) {
        std::fprintf(stderr, "zelhost: --plot wants stress:strain components such as xx:xx, not %s\n",
                     o.plot.c_str());
        return 1;
    }
    std::vector<Six> steps;
    std::string error;
    if (!strain_path(o, steps, error)) {
        std::fprintf(stderr, "zelhost: %s\n", error.c_str());
        return 1;
    }
    // Output paths are taken as given, before the driver moves into its run folder.
    std::filesystem::path csv_path = std::filesystem::absolute(o.csv);
    std::filesystem::path svg_path = std::filesystem::absolute(o.svg);
    std::filesystem::create_directories(o.run_dir);
    std::filesystem::current_path(o.run_dir);

    LawParameters law = read_law(s, o.law, "mat", si_text, 64);
    std::ofstream trace("trace.log");
    trace << law.printed.trace;

    SolidLawGroup group(1);
    group.rho0[0] = group.rho[0] = o.density;
    Six strain{};
    std::ofstream csv(csv_path);
    if (!csv) {
        std::fprintf(stderr, "zelhost: cannot write %s\n", csv_path.string().c_str());
        return 1;
    }
    // 17 significant digits let a double be read back exactly.
    csv.precision(17);
    csv << "step,eps_xx,eps_yy,eps_zz,eps_xy,eps_yz,eps_zx,sig_xx,sig_yy,sig_zz,sig_xy,sig_yz,sig_zx,sound_speed\n";
    // The curve begins at the origin, one point more than there are steps.
    std::vector<double> xs{0}, ys{0};
    // Shown only on a terminal and for long runs. The limit of 1000 also keeps steps.size() / 100
    // above zero for the remainder taken in the loop.
    bool progress = isatty(2) != 0 && steps.size() >= 1000;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        for (int c = 0; c < 6; ++c) {
            // The law gets only the increment; the running total serves the CSV and the plot.
            group.strain_increment[c][0] = steps[k][c];
            strain[c] += steps[k][c];
        }
        // Time is that of the end of the step, so the first call gets one timestep, not zero.
        std::string printed =
            update_stresses(s, o.law, law.uparam, group, static_cast<double>(k + 1) * o.timestep, o.timestep);
        trace << printed;
        s.stop_if_asked("ENG_SIGEPS law " + std::to_string(o.law) + " at step " + std::to_string(k + 1), printed);
        csv << k + 1;
        for (double e : strain) csv << ',' << e;
        for (int c = 0; c < 6; ++c) csv << ',' << group.new_stress[c][0];
        csv << ',' << group.soundsp[0] << '\n';
        xs.push_back(strain[strain_c]);
        ys.push_back(group.new_stress[stress_c][0]);
        // Makes this step's result the next step's starting stress; without it the path would not
        // accumulate.
        for (int c = 0; c < 6; ++c) group.old_stress[c][0] = group.new_stress[c][0];
        // About a hundred updates in all: 2500 steps report every 25. The carriage return
        // overwrites the previous report.
        if (progress && (k + 1) % (steps.size() / 100) == 0)
            std::fprintf(stderr, "\rstep %zu of %zu", k + 1, steps.size());
    }
    if (progress) std::fprintf(stderr, "\n");
    std::ofstream(svg_path) << svg_plot(xs, ys, std::string("strain ") + component_names[strain_c],
                                        std::string("stress ") + component_names[stress_c]);
    std::printf("law %d, %zu steps along %s: final stress", o.law, steps.size(), o.path.c_str());
    // The group still holds the last step's results here.
    for (int c = 0; c < 6; ++c) std::printf(" %s %.6g", component_names[c], group.new_stress[c][0]);
    std::printf(", sound speed %.6g\nCSV %s, plot %s, SI/SO files and trace.log in %s\n", group.soundsp[0],
                csv_path.string().c_str(), svg_path.string().c_str(),
                std::filesystem::current_path().string().c_str());
    return 0;
}

}  // namespace zelhost
