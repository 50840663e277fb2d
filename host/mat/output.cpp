/*
 * Turns a run into text: CSV rows, TOML values for replay files and an SVG plot, plus warnings
 * about blanks in the input lines. For a plot, parse_plot turns the request into pairs of column
 * names, plot_curves fetches their values through column, and svg_plot draws them on axes widened
 * to round ticks. The functions share no state; names and row values are matched by position, so
 * both must keep one order.
 */
#include "mat/output.hpp"
#include "mat/derived.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

namespace zelhost::mat {

std::vector<std::string> csv_columns(const std::vector<std::string>& state_names) {
    std::vector<std::string> columns = {"step"};
    for (const char* c : component_names) columns.push_back(std::string("eps_") + c);
    for (const char* c : component_names) columns.push_back(std::string("sig_") + c);
    columns.push_back("sound_speed");
    columns.push_back("time");
    // State columns go last, so their number does not shift the fixed columns before them.
    for (const std::string& s : state_names) columns.push_back(s);
    return columns;
}

void write_csv(std::ostream& out, const RunResult& result) {
    for (std::size_t k = 0; k < result.columns.size(); ++k) out << (k ? "," : "") << result.columns[k];
    out << "\n";
    // 17 significant digits let a reader get back the same double. The setting stays on the
    // caller's stream after the return.
    out.precision(17);
    for (std::size_t r = 0; r < result.rows(); ++r) {
        const double* row = result.row(r);
        for (std::size_t k = 0; k < result.columns.size(); ++k) {
            if (k) out << ',';
            out << row[k];
        }
        out << '\n';
    }
}

std::vector<double> column(const RunResult& result, const std::string& name) {
    std::vector<double> values;
    int k = result.column_index(name);
    // A stored column wins over a derived one of the same name.
    if (k < 0) {
        derived_column(result, name, values);
        return values;
    }
    for (std::size_t r = 0; r < result.rows(); ++r) values.push_back(result.row(r)[k]);
    return values;
}

std::string toml_number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    std::string s = text;
    // The sign of a NaN is dropped, while that of an infinity is kept.
    if (s == "nan" || s == "-nan") return "nan";
    if (s == "inf" || s == "-inf") return s;
    // A whole number such as 3 prints without a point, which TOML would read as an integer, so it
    // becomes 3.0; 1e+20 has its exponent and stays as it is.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string toml_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // A line break would be copied as it stands, so si_lines splits its text before calling
        // this.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string si_lines(const std::string& si_text) {
    std::string out = "[";
    std::istringstream lines(si_text);
    bool first = true;
    // A final line break adds no empty entry: two lines, each ended by one, give two strings.
    // Empty text gives [].
    for (std::string line; std::getline(lines, line); first = false) out += (first ? "" : ", ") + toml_string(line);
    return out + "]";
}

std::string toml_array(const double* v, std::size_t n) {
    std::string out = "[";
    for (std::size_t k = 0; k < n; ++k) out += (k ? ", " : "") + toml_number(v[k]);
    return out + "]";
}

std::string toml_integers(const double* v, std::size_t n) {
    std::vector<std::int32_t> words(n * 2);
    // Copying the bytes reads the integers without aliasing a double as an int. Two doubles
    // holding the words 7, 0, 5, 0 give [7, 0, 5]: the inner zero stays, the trailing one goes,
    // and a block of zeros gives [].
    std::memcpy(words.data(), v, n * sizeof(double));
    std::size_t used = words.size();
    while (used > 0 && words[used - 1] == 0) --used;
    std::string out = "[";
    for (std::size_t k = 0; k < used; ++k) out += (k ? ", " : "") + std::to_string(words[k]);
    return out + "]";
}

std::size_t used_values(const double* v, std::size_t n) {
    while (n > 0 && v[n - 1] == 0 && !std::signbit(v[n - 1])) --n;
    // A negative zero compares equal to 0 but has its sign bit set, so it counts as used and its
    // sign is not lost.
    return n;
}

namespace {

// Round-number ticks (1, 2 or 5 times a power of ten) covering [lo, hi].
std::vector<double> ticks(double& lo, double& hi) {
    // Needs hi above lo, since the logarithm of a zero span is not finite; svg_plot sees to that.
    // For 0 to 7, raw is 1.17 and power 1, so the step is 2, the upper limit moves to 8 and the
    // ticks are 0, 2, 4, 6, 8.
    double span = hi - lo;
    double raw = span / 6;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Both limits are references, so the caller's axis grows to whole steps and its outer ticks
    // fall on the frame.
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    std::vector<double> t;
    // The small margin keeps the last tick when repeated addition overshoots hi slightly. Values
    // next to zero snap to 0.0, so the label reads 0 and svg_plot's v == 0 test finds the darker
    // line.
    for (double v = lo; v <= hi + step * 1e-9; v += step) t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

std::string label(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Working character by character keeps the ampersands added here from being escaped again.
        // The unsigned cast below keeps UTF-8 bytes, negative where char is signed, from being
        // blanked as control characters.
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') out += ' ';  // not allowed in XML
        else out += c;
    }
    return out;
}

std::string svg_plot(const std::string& title, const std::string& xlabel, const std::string& ylabel,
                     const std::vector<Curve>& curves) {
    // The legend's column grows with its longest label (about 7 pixels a character at 12 px).
    std::size_t longest = 0;
    for (const Curve& c : curves) longest = std::max(longest, c.label.size());
    // Labels start 46 pixels right of the frame, which leaves 10 spare. A label of 20 characters
    // gives 196; up to 16 characters the minimum of 170 holds. The frame stays 460 wide in either
    // case, as w grows by the same amount.
    const double right = std::max(170.0, 56.0 + 7.0 * static_cast<double>(longest));
    const double w = 550 + right, h = 480, left = 90, top = 40, bottom = 60;
    // Starting from 0 keeps the origin inside both axes, even for data far from it.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (const Curve& c : curves)
        for (std::size_t k = 0; k < c.x.size(); ++k) {
            if (!std::isfinite(c.x[k]) || !std::isfinite(c.y[k])) continue;
            xmin = std::min(xmin, c.x[k]), xmax = std::max(xmax, c.x[k]);
            ymin = std::min(ymin, c.y[k]), ymax = std::max(ymax, c.y[k]);
        }
    // With no finite point, or with zeros alone, the range would be empty and the scaling would
    // divide by zero.
    if (xmax == xmin) xmax = xmin + 1;
    if (ymax == ymin) ymax = ymin + 1;
    // This must come before any use of px and py, which see the widened limits by reference.
    std::vector<double> xt = ticks(xmin, xmax), yt = ticks(ymin, ymax);
    auto px = [&](double v) { return left + (v - xmin) / (xmax - xmin) * (w - left - right); };
    // SVG's y grows downwards, hence the subtraction: ymin lands at 420 and ymax at 40.
    auto py = [&](double v) { return h - bottom - (v - ymin) / (ymax - ymin) * (h - top - bottom); };
    const char* colours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad", "#d35400", "#16a085"};
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << (left + w - right) / 2 << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">"
        << xml_escaped(title) << "</text>\n";
    for (double v : xt)
        svg << "<line x1=\"" << px(v) << "\" y1=\"" << top << "\" x2=\"" << px(v) << "\" y2=\"" << h - bottom
            << "\" stroke=\"" << (v == 0 ? "#888" : "#e4e4e4") << "\"/>\n<text x=\"" << px(v) << "\" y=\""
            << h - bottom + 16 << "\" text-anchor=\"middle\">" << label(v) << "</text>\n";
    for (double v : yt)
        svg << "<line x1=\"" << left << "\" y1=\"" << py(v) << "\" x2=\"" << w - right << "\" y2=\"" << py(v)
            << "\" stroke=\"" << (v == 0 ? "#888" : "#e4e4e4") << "\"/>\n<text x=\"" << left - 6 << "\" y=\""
            << py(v) + 4 << "\" text-anchor=\"end\">" << label(v) << "</text>\n";
    svg << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << w - left - right << "\" height=\""
        << h - top - bottom << "\" fill=\"none\" stroke=\"#444\"/>\n";
    std::size_t index = 0;
    for (const Curve& c : curves) {
        const char* colour = colours[index % 6];
        std::string style = c.reference ? "\" stroke-dasharray=\"6 4\" stroke-width=\"1.5\"/>\n"
                                        : "\" stroke-width=\"2\"/>\n";
        // A NaN or infinite point ends one polyline; the next finite point starts another.
        std::ostringstream points;
        auto flush = [&] {
            // An empty buffer writes nothing, so several NaN points in a row leave no empty
            // polylines.
            if (points.str().empty()) return;
            svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" points=\"" << points.str() << style;
            points.str("");
        };
        for (std::size_t k = 0; k < c.x.size(); ++k) {
            if (!std::isfinite(c.x[k]) || !std::isfinite(c.y[k])) {
                flush();
                continue;
            }
            points << px(c.x[k]) << ',' << py(c.y[k]) << ' ';
        }
        // Writes the last piece, which no NaN point has ended.
        flush();
        double ly = top + 10 + 20 * static_cast<double>(index);
        svg << "<line x1=\"" << w - right + 12 << "\" y1=\"" << ly << "\" x2=\"" << w - right + 40 << "\" y2=\"" << ly
            << "\" stroke=\"" << colour << (c.reference ? "\" stroke-dasharray=\"6 4" : "")
            << "\" stroke-width=\"2\"/>\n<text x=\"" << w - right + 46 << "\" y=\"" << ly + 4 << "\">"
            << xml_escaped(c.label) << "</text>\n";
        ++index;
    }
    svg << "<text x=\"" << (left + w - right) / 2 << "\" y=\"" << h - 18 << "\" text-anchor=\"middle\">"
        << xml_escaped(xlabel) << "</text>\n"
        << "<text x=\"18\" y=\"" << (top + h - bottom) / 2 << "\" transform=\"rotate(-90 18 " << (top + h - bottom) / 2
        << ")\" text-anchor=\"middle\">" << xml_escaped(ylabel) << "</text>\n</svg>\n";
    return svg.str();
}

// Turns xx:xx,yy:xx into (sig_xx, eps_xx) and (sig_yy, eps_xx). After a false return, pairs may
// still hold the items read before the bad one.
bool parse_plot(const std::string& text, PlotPairs& pairs, const std::vector<std::string>& columns) {
    pairs.clear();
    std::stringstream list(text);
    std::string item;
    auto known = [&](const std::string& name) { return std::find(columns.begin(), columns.end(), name) != columns.end(); };
    while (std::getline(list, item, ',')) {
        std::size_t colon = item.find(':');
        if (colon == std::string::npos) return false;
        std::string y = item.substr(0, colon), x = item.substr(colon + 1);
        // The prefix is added before the lookup, because the run's columns carry the full names.
        if (component_index(y) >= 0) y = "sig_" + y;
        if (component_index(x) >= 0) x = "eps_" + x;
        if (!known(y) || !known(x)) return false;
        pairs.emplace_back(y, x);
    }
    return !pairs.empty();
}

std::vector<Curve> plot_curves(const RunResult& result, const PlotPairs& pairs) {
    std::vector<Curve> curves;
    bool one_x = true;
    for (const auto& p : pairs) one_x = one_x && p.second == pairs[0].second;
    for (const auto& [yname, xname] : pairs) {
        Curve c;
        c.label = (one_x ? yname : yname + " against " + xname) + " (run)";
        c.x = column(result, xname);
        c.y = column(result, yname);
        // svg_plot indexes y by the length of x, so unequal lengths, as when one column is absent,
        // empty the curve; its legend entry remains.
        if (c.x.size() != c.y.size()) c.x.clear(), c.y.clear();
        curves.push_back(c);
    }
    return curves;
}

std::string plot_file(const std::string& first, std::size_t index) {
    if (index == 0) return first;
    std::string::size_type dot = first.rfind('.'), slash = first.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: out.d/mat with index 1 gives out.d/mat-2,
    // while mat.svg gives mat-2.svg.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = first.size();
    return first.substr(0, dot) + "-" + std::to_string(index + 1) + first.substr(dot);
}

std::string plot_ylabel(const PlotPairs& pairs) {
    if (pairs.size() != 1) {
        bool stresses = true;
        for (const auto& p : pairs) stresses = stresses && p.first.rfind("sig_", 0) == 0;
        return stresses ? "stress" : "value";
    }
    const std::string& y = pairs[0].first;
    // Names that start with sig_ but do not end in a component keep their full name as the label.
    return y.rfind("sig_", 0) == 0 && component_index(y.substr(4)) >= 0 ? "stress " + y.substr(4) : y;
}

std::string plot_xlabel(const PlotPairs& pairs) {
    // Needs at least one pair, unlike plot_ylabel, which accepts an empty list.
    const std::string& x = pairs[0].second;
    bool same = true, strains = true;
    for (const auto& p : pairs) {
        same = same && p.second == x;
        strains = strains && p.second.rfind("eps_", 0) == 0;
    }
    if (!same) return strains ? "strain" : "value";
    return x.rfind("eps_", 0) == 0 && component_index(x.substr(4)) >= 0 ? "strain " + x.substr(4) : x;
}

std::string default_plot(const RunSetup& setup) {
    if (setup.kind == Kind::spring) return "f_x:u_x";
    if (setup.kind == Kind::element) return "volume:time";
    if (setup.kind == Kind::mapped) {
        std::vector<std::string> c = mapped_columns(setup.mapped);
        return (c.size() > 2 ? c[2] : c[0]) + ":time";
    }
    // A null family counts as a solid, whose plastic strain column has no number.
    const bool shell = setup.failure.family && is_shell(*setup.failure.family);
    return shell ? "activity:epsp_1" : "activity:epsp";
}

std::vector<std::string> blank_field_warnings(const std::string& si_text) {
    std::vector<std::string> warnings;
    std::istringstream lines(si_text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the library drops it too
        // Fields are cut at fixed columns, so the second is reported as 21-40 even if the line
        // ends sooner.
        for (std::size_t start = 0; start < line.size(); start += 20) {
            std::string field = line.substr(start, 20);
            std::size_t first = field.find_first_not_of(' '), last = field.find_last_not_of(' ');
            if (first == std::string::npos) continue;
            std::string inside = field.substr(first, last - first + 1);
            // Blanks around a value are already trimmed, so what is left to warn about is a blank
            // between characters.
            if (inside.find(' ') == std::string::npos) continue;
            std::string read;
            for (char c : inside)
                if (c != ' ') read += c;
            warnings.push_back("SI line " + std::to_string(number) + ", columns " + std::to_string(start + 1) + "-" +
                               std::to_string(start + 20) + ": \"" + inside +
                               "\" holds blanks, which a 20-column field ignores: it reads as " + read);
        }
    }
    return warnings;
}

}  // namespace zelhost::mat
