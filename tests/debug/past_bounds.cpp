// A law with a fault of C++, for the test of debug builds: SIGEPS30 gathers the strain
// increments in a local array of six and, with the component count of its parameter one
// too large, writes a seventh. Built for debugging, an undefined-behaviour trap stops it at
// that line; built as usual, the write lands beside the array unnoticed.
#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

extern "C" void LECM30(ZELUSER_FAMILY_LECM) {
    zeluser::FormattedRead in(*si_unit);
    uparam[0] = in.f(20);  // the modulus
    uparam[1] = in.f(20);  // how many strain components to gather
    *nuparam = 2;
}

extern "C" void SIGEPS30(ZELUSER_FAMILY_SIGEPS) {
    const int components = static_cast<int>(uparam[1]);
    for (int i = 0; i < *nel; ++i) {
        const double* increments[6] = {depsxx, depsyy, depszz, depsxy, depsyz, depszx};
        double eps[6] = {};
        for (int c = 0; c < components; ++c) eps[c] = c < 6 ? increments[c][i] : 0.0;
        signxx[i] = sigoxx[i] + uparam[0] * eps[0];
        soundsp[i] = 1.0;
    }
}
