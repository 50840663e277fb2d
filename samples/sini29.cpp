// Initialisation of the user solid element 29: per eight-node brick, its volume, its mass
// spread evenly over the nodes, each node's rotational inertia about the element centre,
// and four further per-element values; IMAT comes from the host.
#include <initializer_list>
#include <vector>

#include "hexa_geometry.hpp"
#include "zeluser/io.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"  // most arguments are the starter's

extern "C" void SINI29(ZELUSER_FAMILY_SINI) {
    constexpr int out = zeluser::standard_output_unit;
    zeluser::ListRecord(out) << "BEGIN SINI";

    int what = 1;
    *imat = host_service_21_(&what, id, so_unit);
    zeluser::ListRecord(out) << "( IMAT =========" << *imat << ")";
    for (int c : {3, 4, 5}) host_service_19_(&c, imat);

    const int n = *nel;
    // lC is only traced; it stands for a per-element scratch value of a real element.
    std::vector<double> lc(n > 0 ? static_cast<std::size_t>(n) : 0);
    const double* xs[8] = {x1, x2, x3, x4, x5, x6, x7, x8};
    const double* ys[8] = {y1, y2, y3, y4, y5, y6, y7, y8};
    const double* zs[8] = {z1, z2, z3, z4, z5, z6, z7, z8};
    const zeluser::samples::HexaNodes nodes{xs, ys, zs};
    double* mass[8] = {mass1, mass2, mass3, mass4, mass5, mass6, mass7, mass8};
    double* inertia[8] = {inertia1, inertia2, inertia3, inertia4, inertia5, inertia6, inertia7, inertia8};

    for (int i = 0; i < n; ++i) {
        volume[i] = zeluser::samples::hexa_volume(nodes, i);
        const double share = (volume[i] * rho[i]) * 0.125;
        for (double* m : mass) m[i] = share;
        const zeluser::samples::Point c = zeluser::samples::hexa_centre(nodes, i);
        for (int k = 0; k < 8; ++k) {
            const zeluser::samples::Point p = nodes(k, i);
            const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
            inertia[k][i] = share * ((dx * dx + dy * dy) + dz * dz);
        }
        lc[i] = static_cast<double>(0.05f);
        a101[i] = 10.0;
        a102[i] = 10.0;
        a103[i] = 0.0;
        a104[i] = 0.0;
    }

    // With no element 1 the check values show 0 rather than reading past the host's arrays.
    zeluser::ListRecord(out) << "DO only once  Parameters CHECK:";
    zeluser::ListRecord(out) << "volume =" << (n > 0 ? volume[0] : 0.0);
    zeluser::ListRecord(out) << "lC =" << (n > 0 ? lc[0] : 0.0);
}
