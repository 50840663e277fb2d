// The element scheme: one user solid element of given node positions, its nodes moved by
// an imposed motion (v = translation + L x), positions advanced each step as an engine
// does; ST_SINIUSR once, then ENG_SUSER per step. The host measures the element itself:
// its volume (exact for a trilinear brick: 2 x 2 x 2 Gauss points) and the Jacobian at
// its corners, so an inverted element is reported whatever the routine computes.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "mat/driving.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"

namespace zelhost::mat {

namespace {

// Corners of the reference cube, node 1 at (-1, -1, -1), nodes 5..8 those of 1..4 at +1.
constexpr int corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

double det(const double a[3], const double b[3], const double c[3]) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The Jacobian determinant of the trilinear map at (xi, eta, zeta).
double jacobian(const Nodes& x, double xi, double eta, double zeta) {
    double d[3][3] = {};
    for (int k = 0; k < 8; ++k) {
        const double s = corner[k][0], t = corner[k][1], u = corner[k][2];
        const double g[3] = {s * (1 + t * eta) * (1 + u * zeta) / 8, t * (1 + s * xi) * (1 + u * zeta) / 8,
                             u * (1 + s * xi) * (1 + t * eta) / 8};
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) d[a][c] += g[a] * x[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
    }
    return det(d[0], d[1], d[2]);
}

}  // namespace

double element_volume(const Nodes& x) {
    const double g = 1 / std::sqrt(3.0);
    double v = 0;
    for (int k = 0; k < 8; ++k) v += jacobian(x, corner[k][0] * g, corner[k][1] * g, corner[k][2] * g);
    return v;
}

double largest_face_area(const Nodes& x) {
    constexpr int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    double largest = 0;
    for (const auto& f : faces) {
        double d1[3], d2[3];
        for (std::size_t a = 0; a < 3; ++a) {
            d1[a] = x[static_cast<std::size_t>(f[2])][a] - x[static_cast<std::size_t>(f[0])][a];
            d2[a] = x[static_cast<std::size_t>(f[3])][a] - x[static_cast<std::size_t>(f[1])][a];
        }
        const double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
        largest = std::max(largest, 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    }
    return largest;
}

// The smallest Jacobian determinant at a corner, times 8: the volume of the brick the
// corner's three edges span (1 on a unit cube), and that corner.
double smallest_corner_jacobian(const Nodes& x, int& node) {
    double least = 0;
    node = -1;
    for (int k = 0; k < 8; ++k) {
        const double j = 8 * jacobian(x, corner[k][0], corner[k][1], corner[k][2]);
        if (node < 0 || j < least) {
            least = j;
            node = k;
        }
    }
    return least;
}

namespace {

const char* const stress_columns[6] = {"sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx"};

class ElementScheme : public Scheme {
public:
    explicit ElementScheme(const RunSetup& setup) : setup_(setup), nodes_(setup.element.nodes) {
        columns_ = element_columns(setup);
        what_ = "user solid type " + std::to_string(setup.element.type);
    }

    Failure read(const Session& s, std::ostream& trace, std::string& listing) override {
        group_ = std::make_unique<ElementGroup>(*setup_.family, setup_.element.type, 1);
        ElementGroup& g = *group_;
        // An engine's stress array holds seven values per element: what lies past them is
        // another element's.
        const ArgumentRole& stress = *find_role(*setup_.family, Role::element_stress, 0);
        g.watch_past(stress.position, 7, GuardedBlocks::guard,
                     "argument " + std::to_string(stress.position) + " (" + stress.name + ")", 0, "values an element holds");
        g.set_int(Role::nel, 1);
        g.set_int(Role::element_id, 1);
        g.at(Role::density)[0] = setup_.element.density;
        place();
        ReaderResult r = call_reader(s, *find_reader("ST_SINIUSR"), setup_.element.type, "solid", "", 512, &g);
        trace << r.printed.trace;
        listing = r.printed.listing;
        slot_ = g.slot();
        // The nodal masses the initialisation returned (its arguments 85 to 92), against
        // the density times the host's volume.
        const Reader& init = *find_reader("ST_SINIUSR");
        std::size_t index = 0;
        for (const Places& p : init.call.places) {
            if (p.to != To::argument) continue;
            for (int place = p.first; place <= p.last; ++place, ++index) {
                const int k = p.start + place - p.first;
                if (k >= 85 && k <= 92 && index < r.values.size() && !r.values[index].values.empty())
                    mass_ += r.values[index].values[0];
            }
        }
        mass_host_ = setup_.element.density * element_volume(nodes_);
        outputs_.push_back({"argument 10 (VOLUME)", g.at(Role::element_volume)});
        outputs_.push_back({"argument 160 (time step)", g.at(Role::element_output, 48)});
        for (int c = 0; c < 6; ++c)
            outputs_.push_back({"argument 11 (SIG) value " + std::to_string(c + 1), g.at(Role::element_stress) + c});
        return reader_failure(r);
    }

    const std::vector<std::string>& columns() const override { return columns_; }
    int start() override { return 1; }

    void save(State& into) const override {
        into.time = mark_.time;
        group_->save(into.failure);
    }

    Failure step(RunContext& context, int number, const Step& step, const State&) override {
        ElementGroup& g = *group_;
        const ElementSetup& e = setup_.element;
        const double dt = step.timestep;
        for (int n = 0; n < 8; ++n)
            for (int a = 0; a < 3; ++a) {
                double v = e.translation[static_cast<std::size_t>(a)] +
                           e.node_velocities[static_cast<std::size_t>(n)][static_cast<std::size_t>(a)];
                for (int c = 0; c < 3; ++c)
                    v += e.gradient[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)] *
                         nodes_[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)];
                g.at(Role::velocity, 8 * a + n)[0] = v;
            }
        Failure failure;
        const std::string entry = setup_.family->update[0].entry;
        bool ok = context.call(
            [&] {
                g.set_int(Role::nel, 1);
                g.set_int(Role::element_id, 1);
                g.at(Role::time)[0] = step.time - dt;  // the cycle's start, as an engine calls
                g.at(Role::timestep)[0] = dt;
                g.at(Role::density)[0] = e.density;
                place();
                g.update(context.session);
            },
            {entry.c_str(), &slot_, &what_, number, step.time, 0}, outputs_, g, failure);
        if (!ok) return failure;
        handed_ = nodes_;
        // The work of the nodal forces (the first set of nodal arrays) over the cycle,
        // against the stress power of the imposed rate of deformation in the host's volume.
        const double* sig = g.at(Role::element_stress);
        const double s[3][3] = {{sig[0], sig[3], sig[5]}, {sig[3], sig[1], sig[4]}, {sig[5], sig[4], sig[2]}};
        double power = 0;
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c)
                power += s[a][c] * 0.5 *
                         (e.gradient[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)] +
                          e.gradient[static_cast<std::size_t>(c)][static_cast<std::size_t>(a)]);
        stress_work_ += power * element_volume(handed_) * dt;
        for (int a = 0; a < 3; ++a) {
            force_sum_[a] = 0;
            for (int n = 0; n < 8; ++n) {
                const double f = g.at(Role::element_output, 8 * a + n)[0];
                force_sum_[a] += f;
                nodal_work_ += f * g.at(Role::velocity, 8 * a + n)[0] * dt;
            }
        }
        // The engine moves the nodes with their velocities after the cycle.
        for (int n = 0; n < 8; ++n)
            for (int a = 0; a < 3; ++a)
                nodes_[static_cast<std::size_t>(n)][static_cast<std::size_t>(a)] += g.at(Role::velocity, 8 * a + n)[0] * dt;
        int node = 0;
        const double j = smallest_corner_jacobian(nodes_, node);
        if (!(j > 0)) {
            failure.exit_code = exit_inverted;
            failure.message = "the motion inverts the element at step " + std::to_string(number) + ", time " +
                              number_text(step.time) + ": the Jacobian at node " + std::to_string(node + 1) + " is " +
                              number_text(j);
            return failure;
        }
        mark_.end(number, step.time);
        return {};
    }

    void row(std::vector<double>& values) const override {
        mark_.start_row(values);
        values.push_back(group_->at(Role::element_volume)[0]);
        values.push_back(element_volume(handed_));
        int node = 0;
        values.push_back(smallest_corner_jacobian(handed_, node));
        for (int c = 0; c < 6; ++c) values.push_back(group_->at(Role::element_stress)[c]);
        for (double f : force_sum_) values.push_back(f);
        values.push_back(nodal_work_);
        values.push_back(stress_work_);
        values.push_back(mass_);
        values.push_back(mass_host_);
        values.push_back(group_->at(Role::element_output, 48)[0]);
        const double length = element_volume(handed_) / largest_face_area(handed_);
        values.push_back(length);
        if (setup_.element.wave_speed > 0) values.push_back(length / setup_.element.wave_speed);
    }

    // The run's settings and its loading from the start through the failing step, one
    // step per time: the positions follow from the motion alone.
    std::string replay(const State& at, const Step&) const override {
        const ElementSetup& e = setup_.element;
        std::ostringstream out;
        auto triple = [&](const std::array<double, 3>& v) {
            return "[" + toml_number(v[0]) + ", " + toml_number(v[1]) + ", " + toml_number(v[2]) + "]";
        };
        out << "# zelhost test replay: the loading from the start through step " << at.step << ".\n"
            << "# Run it with: zelhost test FILE\n"
            << "kind = \"element\"\ntitle = "
            << toml_string((setup_.title.empty() ? "" : setup_.title + ", ") + "replay through step " +
                           std::to_string(at.step))
            << "\ntype = " << e.type << "\ndensity = " << toml_number(e.density);
        if (e.wave_speed > 0) out << "\nwave_speed = " << toml_number(e.wave_speed);
        out << "\nnodes = [";
        for (std::size_t n = 0; n < 8; ++n) out << (n ? ", " : "") << triple(e.nodes[n]);
        out << "]\n\n[motion]\ntranslation = " << triple(e.translation) << "\ngradient = [" << triple(e.gradient[0])
            << ", " << triple(e.gradient[1]) << ", " << triple(e.gradient[2]) << "]\nnodes = [";
        for (std::size_t n = 0; n < 8; ++n) out << (n ? ", " : "") << triple(e.node_velocities[n]);
        out << "]\n\n[loading]\n";
        const std::size_t last = static_cast<std::size_t>(at.step - 1);
        out << "times = [" << toml_number(setup_.loading.steps[0].time - setup_.loading.steps[0].timestep);
        for (std::size_t k = 0; k <= last; ++k) out << ", " << toml_number(setup_.loading.steps[k].time);
        out << "]\nsteps = 1\n";
        return out.str();
    }

    std::string reader_entry() const override { return "ST_SINIUSR"; }
    std::string reader_slot() const override { return find_reader("ST_SINIUSR")->slot(setup_.element.type); }

private:
    // The node positions into the coordinate arguments.
    void place() {
        for (int n = 0; n < 8; ++n)
            for (int a = 0; a < 3; ++a)
                group_->at(Role::coordinate, 8 * a + n)[0] = nodes_[static_cast<std::size_t>(n)][static_cast<std::size_t>(a)];
    }

    const RunSetup& setup_;
    Nodes nodes_;
    Nodes handed_{};  // the positions of the last call
    std::unique_ptr<ElementGroup> group_;
    std::vector<std::string> columns_;
    std::vector<OutputValue> outputs_;
    StepMark mark_;
    double nodal_work_ = 0, stress_work_ = 0, mass_ = 0, mass_host_ = 0;
    double force_sum_[3] = {};
    std::string what_, slot_;
};

}  // namespace

std::unique_ptr<Scheme> make_element_scheme(const RunSetup& setup) { return std::make_unique<ElementScheme>(setup); }

std::vector<std::string> element_columns(const RunSetup& setup) {
    std::vector<std::string> c = {"step", "time", "volume", "volume_host", "jacobian_min"};
    for (const char* n : stress_columns) c.push_back(n);
    for (const char* n : {"force_sum_x", "force_sum_y", "force_sum_z", "nodal_work", "stress_work", "mass", "mass_host",
                          "dt_element", "length"})
        c.push_back(n);
    if (setup.element.wave_speed > 0) c.push_back("dt_bound");
    return c;
}

}  // namespace zelhost::mat
