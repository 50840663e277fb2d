// A group of eight-node bricks as the host hands it to the user solid element entry
// points: one array per quantity, element i at [i], and the argument lists of ST_SINIUSR
// and ENG_SUSER built around them. Arguments the routine does not read point to integers
// of their own (see argument_values.hpp), so a test sees they stay untouched.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "argument_values.hpp"

namespace zeltest {

using Node = std::array<double, 3>;
using Brick = std::array<Node, 8>;
using Matrix = std::array<Node, 3>;  // rows

// An a x b x c box with node 1 at the origin: nodes 1..4 round the bottom face, node k + 4
// above node k.
inline Brick box(double a, double b, double c) {
    return {{{0, 0, 0}, {a, 0, 0}, {a, b, 0}, {0, b, 0}, {0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}}};
}

// Rotation by `angle` about the unit vector along `axis`.
inline Matrix rotation(Node axis, double angle) {
    const double l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double x = axis[0] / l, y = axis[1] / l, z = axis[2] / l;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

inline Node apply(const Matrix& r, const Node& p) {
    return {r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2], r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2],
            r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2]};
}

// Every node rotated, then moved by `offset`.
inline Brick placed(const Brick& b, const Matrix& r, const Node& offset) {
    Brick out;
    for (std::size_t k = 0; k < 8; ++k) {
        const Node p = apply(r, b[k]);
        out[k] = {p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]};
    }
    return out;
}

inline constexpr Matrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The mirror image through the plane z = 0: the numbering turns left-handed.
inline Brick mirrored(const Brick& b) {
    Brick out = b;
    for (Node& p : out) p[2] = -p[2];
    return out;
}

// A brick with no two faces parallel, and nodal velocities for it; the values derived
// from them come from tests/oracle/solid_element.f90.
inline Brick skewed_brick() {
    return {{{0.1, 0.2, -0.3}, {2.3, 0.1, 0.2}, {2.6, 3.1, -0.1}, {-0.2, 2.9, 0.4},
             {0.3, -0.1, 4.2}, {2.1, 0.4, 3.7}, {2.9, 3.3, 4.5}, {0.2, 2.7, 3.9}}};
}
inline constexpr Node skewed_velocities[8] = {{1.5, 0.2, -0.9}, {-0.3, 0.4, 1.2},  {0.7, -1.3, 0.3}, {2.1, 0.8, -0.4},
                                              {-1.1, 1.7, 0.5}, {0.9, -0.2, 2.2}, {0.05, 0.6, -1.6}, {-0.6, 1.1, 0.1}};
inline constexpr double skewed_density = 7850.0;

// What an output array holds before the call, so that every write shows.
inline constexpr double untouched = -7.25;

struct SolidGroup {
    explicit SolidGroup(int elements) : nel(elements) {
        const std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
        for (auto* set : {&x, &y, &z, &vx, &vy, &vz, &mass, &inertia})
            for (auto& a : *set) a.assign(n, untouched);
        for (auto& a : extra) a.assign(n, untouched);
        for (auto& a : outputs) a.assign(n, untouched);
        volume.assign(n, untouched);
        rho.assign(n, 1000.0);
        stress.assign(n * 7, untouched);
        for (auto* set : {&vx, &vy, &vz})
            for (auto& a : *set) a.assign(n, 0.0);
    }

    void set_brick(std::size_t i, const Brick& b) {
        for (std::size_t k = 0; k < 8; ++k) {
            x[k][i] = b[k][0];
            y[k][i] = b[k][1];
            z[k][i] = b[k][2];
        }
    }
    void set_velocity(std::size_t i, std::size_t node, const Node& v) {
        vx[node][i] = v[0];
        vy[node][i] = v[1];
        vz[node][i] = v[2];
    }
    double& stress_at(std::size_t i, std::size_t column) { return stress[i + column * static_cast<std::size_t>(nel)]; }

    int nel;
    std::array<std::vector<double>, 8> x, y, z, vx, vy, vz, mass, inertia;
    std::vector<double> volume, rho, stress;  // stress: nel x 7, element index fastest
    std::array<std::vector<double>, 4> extra;     // initialisation outputs, ST_SINIUSR a101..a104
    std::array<std::vector<double>, 52> outputs;  // computation outputs, ENG_SUSER a112..a163
};

// ST_SINIUSR(type, root, length, 4..106): integers of `v` where the group has no array;
// the element count is set, `id` holds the identifier, `imat` receives IMAT.
inline args::ST_SINIUSR siniusr_args(ArgumentValues<args::ST_SINIUSR>& v, int type, std::string& root,
                                     SolidGroup& g) {
    auto a = v.args();
    *a.type = type;
    *a.root_length = static_cast<int>(root.size());
    *a.nel = g.nel;
    a.root = root.data();
    a.volume = g.volume.data();
    a.rho = g.rho.data();
    zelhost::point_coordinates(a, g.x, g.y, g.z);
    zelhost::point_to(ZELHOST_NODES(a, mass), g.mass);
    zelhost::point_to(ZELHOST_NODES(a, inertia), g.inertia);
    zelhost::point_to(zelhost::element_outputs(a), g.extra);
    return a;
}

// ENG_SUSER(type, 2..163) with the time and the time step.
inline args::ENG_SUSER suser_args(ArgumentValues<args::ENG_SUSER>& v, int type, SolidGroup& g, double& time,
                                  double& timestep) {
    auto a = v.args();
    *a.type = type;
    *a.nel = g.nel;
    a.time = &time;
    a.timestep = &timestep;
    a.volume = g.volume.data();
    a.sig = g.stress.data();
    a.rho = g.rho.data();
    zelhost::point_coordinates(a, g.x, g.y, g.z);
    zelhost::point_to(ZELHOST_NODES(a, vx), g.vx);
    zelhost::point_to(ZELHOST_NODES(a, vy), g.vy);
    zelhost::point_to(ZELHOST_NODES(a, vz), g.vz);
    zelhost::point_to(zelhost::element_outputs(a), g.outputs);
    return a;
}

// Recorded calls of services 19 and 21 as (slot, integers), for whole comparisons.
using Call = std::pair<int, std::vector<int>>;
inline std::vector<Call> calls_of(const std::vector<zelhost::ServiceCall>& recorded) {
    std::vector<Call> calls;
    for (const auto& c : recorded) calls.emplace_back(c.slot, c.args);
    return calls;
}

// The numbers of a list-directed record " LABEL n n n ...": the record must start with the
// label and hold nothing but numbers after it.
inline std::vector<double> numbers_of(const std::string& line, const std::string& label) {
    std::vector<double> numbers;
    const std::string head = " " + label;
    if (line.compare(0, head.size(), head) != 0) {
        ADD_FAILURE() << "expected a record of " << label << ", got '" << line << "'";
        return numbers;
    }
    const char* p = line.c_str() + head.size();
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        char* end = nullptr;
        numbers.push_back(std::strtod(p, &end));
        if (end == p) {
            ADD_FAILURE() << "not a number in '" << line << "'";
            break;
        }
        p = end;
    }
    return numbers;
}

}  // namespace zeltest
