// Element computation of the user solid element 29, once per cycle for a group of
// eight-node bricks: strain increments from the nodal velocities in an element frame,
// old stresses from the stress array (zero at time 0), one call of the law 29 stress
// update for the whole group, the element volumes, and zero nodal outputs. The new
// stresses stay in the call's scratch storage.
#include <cmath>
#include <cstddef>
#include <vector>

#include "hexa_geometry.hpp"
#include "zeluser/io.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"  // most arguments are the engine's

namespace {

using zeluser::samples::Point;

Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator*(double s, const Point& a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point normalised(const Point& a) {
    const double length = std::sqrt(dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Node weights xi + eta + zeta of the reference cube corners, nodes 1..8.
constexpr double weight[8] = {-3.0, -1.0, 1.0, -1.0, -1.0, 1.0, 3.0, 1.0};

// The six strain increments, six old and six new stresses, the sound speed and the law's
// further output: one column of NEL values each in the scratch block, after UPARAM and RHO0.
constexpr std::size_t uparam_size = 5;
constexpr std::size_t scratch_columns = 1 + 6 + 6 + 6 + 1 + 1;

}  // namespace

extern "C" void SUSER29(ZELUSER_FAMILY_SUSER) {
    constexpr int out = zeluser::standard_output_unit;
    zeluser::ListRecord(out) << "BEGIN SUSER";

    const int n = *nel;
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    // One zero-filled block for the whole group. The law's parameters and initial
    // densities have no source among the element's arguments, so they stay 0.
    std::vector<double> scratch(uparam_size + scratch_columns * count);
    double* const uparam = scratch.data();
    double* const rho0 = uparam + uparam_size;
    double* deps[6];
    double* sigo[6];
    double* sign[6];
    for (std::size_t j = 0; j < 6; ++j) {
        deps[j] = rho0 + (1 + j) * count;
        sigo[j] = rho0 + (7 + j) * count;
        sign[j] = rho0 + (13 + j) * count;
    }
    double* const soundsp = rho0 + 19 * count;
    double* const law_out = rho0 + 20 * count;

    const double* xs[8] = {x1, x2, x3, x4, x5, x6, x7, x8};
    const double* ys[8] = {y1, y2, y3, y4, y5, y6, y7, y8};
    const double* zs[8] = {z1, z2, z3, z4, z5, z6, z7, z8};
    const zeluser::samples::HexaNodes nodes{xs, ys, zs};
    const double* vxs[8] = {vx1, vx2, vx3, vx4, vx5, vx6, vx7, vx8};
    const double* vys[8] = {vy1, vy2, vy3, vy4, vy5, vy6, vy7, vy8};
    const double* vzs[8] = {vz1, vz2, vz3, vz4, vz5, vz6, vz7, vz8};
    const double dt = *timestep;
    const bool time_zero = *time == 0.0;

    for (std::size_t i = 0; i < count; ++i) {
        const int e = static_cast<int>(i);
        Point p[8];
        for (int k = 0; k < 8; ++k) p[k] = nodes(k, e);
        // Axes between the centres of opposite faces.
        const Point eta_high = ((p[2] + p[3]) + p[6]) + p[7], eta_low = ((p[0] + p[1]) + p[4]) + p[5];
        const Point zeta_high = ((p[4] + p[5]) + p[6]) + p[7], zeta_low = ((p[0] + p[1]) + p[2]) + p[3];
        const Point a_eta = 0.25 * (eta_high - eta_low);
        const Point a_zeta = 0.25 * (zeta_high - zeta_low);
        const Point e_eta = normalised(a_eta);
        const Point e_zeta = normalised(a_zeta);
        // Right-handed frame with r2 along e_eta + e_zeta.
        const Point normal = cross(e_eta, e_zeta);
        const Point diagonal = e_eta + e_zeta;
        const Point m = cross(diagonal, normal);
        const Point q = cross(normal, m);
        const Point r1 = normalised(m), r2 = normalised(q), r3 = normalised(normal);
        const double fx = dot(e_eta, r1) * 0.125;
        const double fy = dot(e_eta, r2) * 0.125;
        const double fz = dot(e_eta, r3) * 0.125;

        double sx = weight[0] * vxs[0][i], sy = weight[0] * vys[0][i], sz = weight[0] * vzs[0][i];
        for (int k = 1; k < 8; ++k) {
            sx = sx + weight[k] * vxs[k][i];
            sy = sy + weight[k] * vys[k][i];
            sz = sz + weight[k] * vzs[k][i];
        }
        const double dxx = fx * sx, dyy = fy * sy, dzz = fz * sz;
        const double dxy = 0.5 * (fx * sy + fy * sx);
        const double dyz = 0.5 * (fy * sz + fz * sy);
        const double dzx = 0.5 * (fx * sz + fz * sx);
        deps[0][i] = dxx * dt;
        deps[1][i] = dyy * dt;
        deps[2][i] = dzz * dt;
        deps[3][i] = dxy * dt;
        deps[4][i] = dyz * dt;
        deps[5][i] = dzx * dt;

        if (time_zero) {
            for (std::size_t j = 0; j < 7; ++j) sig[i + j * count] = 0.0;
            for (double* c : sigo) c[i] = 0.0;
        } else {
            for (std::size_t j = 0; j < 6; ++j) sigo[j][i] = sig[i + j * count];
        }
    }

    for (int k = 0; k < 3; ++k) zeluser::ListRecord(out) << "IN SUSER TIMESTEP=" << dt;
    *a2 = 7;

    int law_scratch = 0, izero = 0;
    double dzero = 0.0;
    SIGEPS29(nel, &law_scratch, a2, &izero, &izero, &izero, &izero, time, timestep, uparam, rho0, rho, volume,
             &izero, &izero, &izero, &izero, &izero, &izero, &izero,
             deps[0], deps[1], deps[2], deps[3], deps[4], deps[5],
             &dzero, &dzero, &dzero, &dzero, &dzero, &dzero,
             sigo[0], sigo[1], sigo[2], sigo[3], sigo[4], sigo[5],
             sign[0], sign[1], sign[2], sign[3], sign[4], sign[5],
             &dzero, &dzero, &dzero, &dzero, &dzero, &dzero,
             soundsp, law_out, &izero, &izero);

    for (int k = 0; k < 2; ++k) zeluser::ListRecord(out) << "IN SUSER TIMESTEP=" << dt;
    // "开始循环2" and twelve full-width exclamation marks, as UTF-8.
    zeluser::ListRecord(out) << "\xe5\xbc\x80\xe5\xa7\x8b\xe5\xbe\xaa\xe7\x8e\xaf"
                                "2"
                                "\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81"
                                "\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81\xef\xbc\x81";

    double* const nodal[48] = {
        a112, a113, a114, a115, a116, a117, a118, a119, a120, a121, a122, a123, a124, a125, a126, a127,
        a128, a129, a130, a131, a132, a133, a134, a135, a136, a137, a138, a139, a140, a141, a142, a143,
        a144, a145, a146, a147, a148, a149, a150, a151, a152, a153, a154, a155, a156, a157, a158, a159,
    };
    // 31 is the starter's SO unit, which the host expects here; the routine's own unit
    // argument is the engine scratch unit.
    int what = 1, unit31 = 31;
    for (std::size_t i = 0; i < count; ++i) {
        host_service_21_(&what, id, &unit31);
        *a5 = 1;
        for (double* a : nodal) a[i] = 0.0;
        volume[i] = static_cast<double>(zeluser::samples::hexa_volume_single(nodes, static_cast<int>(i)));
        a160[i] = 10.0;
        a161[i] = 0.0;
        a162[i] = 0.0;
        a163[i] = 0.0;
    }

    for (int i = 1; i <= n; ++i) {
        zeluser::ListRecord(out) << "******** ELEMENT" << i << "********";
        zeluser::ListRecord(out) << "( time step =" << dt << ")";
    }
}
