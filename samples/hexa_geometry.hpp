// Geometry of the eight-node hexahedron shared by the user solid element samples.
// Node k of element i is (x[k][i], y[k][i], z[k][i]) with nodes numbered 1..8 as in the
// argument lists (index 0..7 here). Results are compared bit for bit, so every sum keeps
// the order written below.
#pragma once
#include <cmath>

namespace zeluser::samples {

struct Point {
    double x, y, z;
};

// Position of node k (0..7) of element i, from the 24 coordinate arrays x1..x8, y1..y8, z1..z8.
struct HexaNodes {
    const double* const* x;
    const double* const* y;
    const double* const* z;
    Point operator()(int k, int i) const { return {x[k][i], y[k][i], z[k][i]}; }
};

// |(b - a) . ((c - a) x (d - a))| / 6: positive whatever the corners' orientation.
inline double tetra_volume(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
    const double cx = vy * wz - vz * wy;
    const double cy = vz * wx - vx * wz;
    const double cz = vx * wy - vy * wx;
    const double triple = ux * cx + uy * cy + uz * cz;
    return std::fabs(triple) / 6.0;
}

// The five tetrahedra that fill the hexahedron, in the order they are summed: the corners
// at nodes 8, 6, 3 and 1 (each with its three edge neighbours), then the central one.
// Corner lists are 1-based node numbers.
inline constexpr int hexa_tetras[5][4] = {
    {8, 4, 5, 7}, {6, 5, 2, 7}, {3, 4, 2, 7}, {1, 4, 5, 2}, {5, 4, 2, 7},
};

// Volume of tetrahedron t (0..4) of element i.
inline double hexa_tetra_volume(const HexaNodes& p, int t, int i) {
    const int* n = hexa_tetras[t];
    return tetra_volume(p(n[0] - 1, i), p(n[1] - 1, i), p(n[2] - 1, i), p(n[3] - 1, i));
}

// Element volume as the double sum of the five tetrahedra.
inline double hexa_volume(const HexaNodes& p, int i) {
    double v = hexa_tetra_volume(p, 0, i);
    for (int t = 1; t < 5; ++t) v = v + hexa_tetra_volume(p, t, i);
    return v;
}

// The same volume with each tetrahedron rounded to single precision and summed in single
// precision.
inline float hexa_volume_single(const HexaNodes& p, int i) {
    float v = static_cast<float>(hexa_tetra_volume(p, 0, i));
    for (int t = 1; t < 5; ++t) v = v + static_cast<float>(hexa_tetra_volume(p, t, i));
    return v;
}

// Centre of element i: the sum of the eight nodes, times 0.125, component by component.
inline Point hexa_centre(const HexaNodes& p, int i) {
    Point s = p(0, i);
    for (int k = 1; k < 8; ++k) {
        const Point q = p(k, i);
        s.x = s.x + q.x;
        s.y = s.y + q.y;
        s.z = s.z + q.z;
    }
    return {s.x * 0.125, s.y * 0.125, s.z * 0.125};
}

}  // namespace zeluser::samples
