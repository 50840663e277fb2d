// User routines of the probe build for user solid elements. SINI31 and SUSER31 list the
// integers their arguments point to, so a test sees which argument went where; SUSER31
// also writes two lines to its unit for the relay. SIGEPS29 stands in for the law that
// SUSER29 calls and lists everything it receives, after filling its outputs, so that an
// output sharing storage with an input shows up in the listing.
#include <cstdint>
#include <initializer_list>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

constexpr int out = zeluser::standard_output_unit;

template <class... Pointers>
void list_integers(const char* name, Pointers... args) {
    zeluser::ListRecord record(out);
    record << name;
    ((record << *reinterpret_cast<const std::int32_t*>(args)), ...);
}

void list_doubles(const char* name, std::initializer_list<const void*> args) {
    zeluser::ListRecord record(out);
    record << name;
    for (const void* p : args) record << *static_cast<const double*>(p);
}

}  // namespace

extern "C" void SINI31(ZELUSER_FAMILY_SINI) {
    list_integers("SINI31", ZELUSER_NAMES(ZELUSER_ARGS_SINI_HEAD), so_unit, ZELUSER_NAMES(ZELUSER_ARGS_SINI_TAIL));
}

extern "C" void SUSER31(ZELUSER_FAMILY_SUSER) {
    zeluser::write_record(*unit, "SUSER31 first line");
    zeluser::ListRecord(*unit) << "SUSER31 second line" << *unit;
    list_integers("SUSER31", ZELUSER_NAMES(ZELUSER_ARGS_SUSER_HEAD), unit, ZELUSER_NAMES(ZELUSER_ARGS_SUSER_TAIL));
}

// Lines: "LAW INTEGERS" with arguments 1, 3, 4..7, 14..20, 53, 54; "LAW TIME" with 8, 9;
// "LAW UPARAM" with 10 (five values); "LAW ZEROS" with 27..32 and 45..50; then per element
// "LAW ELEMENT" i, "LAW RHO0 RHO VOLUME" with 11, 12, 13, "LAW DEPS" with 21..26 and
// "LAW SIGO" with 33..38.
extern "C" void SIGEPS29(ZELUSER_FAMILY_SIGEPS) {
    const int n = *nel;
    for (int i = 0; i < n; ++i) {
        for (double* a : {signxx, signyy, signzz, signxy, signyz, signzx, soundsp, a52}) a[i] = -99.0;
    }
    list_integers("LAW INTEGERS", nel, a3, a4, a5, a6, a7, a14, a15, a16, a17, a18, a19, a20, a53, a54);
    list_doubles("LAW TIME", {a8, a9});
    list_doubles("LAW UPARAM", {&uparam[0], &uparam[1], &uparam[2], &uparam[3], &uparam[4]});
    list_doubles("LAW ZEROS", {a27, a28, a29, a30, a31, a32, a45, a46, a47, a48, a49, a50});
    for (int i = 0; i < n; ++i) {
        zeluser::ListRecord(out) << "LAW ELEMENT" << i + 1;
        list_doubles("LAW RHO0 RHO VOLUME", {&rho0[i], &rho[i], static_cast<const double*>(a13) + i});
        list_doubles("LAW DEPS", {&depsxx[i], &depsyy[i], &depszz[i], &depsxy[i], &depsyz[i], &depszx[i]});
        list_doubles("LAW SIGO", {&sigoxx[i], &sigoyy[i], &sigozz[i], &sigoxy[i], &sigoyz[i], &sigozx[i]});
    }
}
