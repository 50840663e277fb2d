/*
 * Builds the argument lists for the library's starter and engine entry points, calls them and
 * returns what each call printed. The readers for laws, failure models and properties write an SI
 * file, call under standard output capture, read the SO file back and then pass the trace to
 * stop_if_asked. The calls for elements work on group objects whose constructors size the arrays;
 * the library gets raw pointers into them, so a group must outlive its call and keeps the results.
 * Argument indices start at 1, as the library counts them.
 */
#include "zelhost/calls.hpp"

#include <cstdio>

#include "zelhost/call.hpp"
#include "zelhost/capture.hpp"

namespace zelhost {
namespace {

// Arguments the library and the samples do not read get a zeroed block of their own.
struct Unread {
    // The block has at least 64 doubles: a group of 4 elements asks for 4 * 8 = 32 and gets 64, a
    // group of 100 asks for 800 and gets 800. It is built anew for each call, so nothing written
    // there reaches the next one.
    explicit Unread(std::size_t doubles) : block(doubles < 64 ? 64 : doubles, 0.0) {}
    std::vector<double> block;
    void* address() { return block.data(); }
};

// If the call throws, the destructor of the capture puts standard output back and removes the
// temporary file.
template <class F>
std::string captured(F&& call) {
    StdoutCapture capture;
    call();
    return capture.finish();
}

}  // namespace

// Prefix SI, root RUN and number 42 give SIRUN_0042.scr. A number outside 0 to 9999 gives four
// asterisks, so all such numbers share one name.
std::string starter_file(const std::string& prefix, const std::string& root, int number) {
    char digits[8];
    if (number >= 0 && number <= 9999)
        std::snprintf(digits, sizeof digits, "%04d", number);
    else
        std::snprintf(digits, sizeof digits, "****");
    return prefix + root + "_" + digits + ".scr";
}

// The returned uparam keeps its full length and is not cut to nuparam, so a caller has to look at
// nuparam as well.
LawParameters read_law(const Session& s, int law, const std::string& root, const std::string& si_text,
                       int maxuparam) {
    LawParameters p;
    // One cell is allocated even when maxuparam is 0 or below, so that data() points at real
    // storage; the library is still told the maxuparam that was asked for.
    p.uparam.assign(static_cast<std::size_t>(maxuparam > 0 ? maxuparam : 1), 0.0);
    write_file(starter_file("SI", root, law), si_text);
    Unread unread(16);
    int length = static_cast<int>(root.size());
    Arguments<11> a(unread.address());
    a[1] = &law;
    // The entry point takes char* plus a length, hence the cast; the characters still belong to
    // the caller's const string and must not be written.
    a[2] = const_cast<char*>(root.data());
    a[3] = &length;
    a[4] = p.uparam.data();
    a[5] = &maxuparam;
    a[6] = &p.nuparam;
    a[7] = &p.arg6;
    a[10] = &p.arg9;
    a[11] = &p.arg10;
    p.printed.trace = captured([&] { a.call(s.entry("ST_LECM")); });
    // A missing SO file gives an empty listing, because read_file returns empty text for a file it
    // cannot open.
    p.printed.listing = read_file(starter_file("SO", root, law));
    s.stop_if_asked("ST_LECM for law " + std::to_string(law), p.printed.trace);
    return p;
}

// Each array holds one value per element, and one value for an empty group, while nel keeps the
// count as given.
SolidLawGroup::SolidLawGroup(int elements) : nel(elements) {
    std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
    rho0.assign(n, 0.0);
    rho.assign(n, 0.0);
    soundsp.assign(n, 0.0);
    viscmax.assign(n, 0.0);
    for (auto* set : {&strain_increment, &old_stress, &new_stress})
        for (auto& v : *set) v.assign(n, 0.0);
}

// Only fills new_stress, soundsp and viscmax through the library; carrying new_stress over to
// old_stress before the next step is left to the caller.
std::string update_stresses(const Session& s, int law, std::vector<double>& uparam, SolidLawGroup& g, double time,
                            double timestep) {
    Unread unread(static_cast<std::size_t>(g.nel) * 8);
    // ENG_SIGEPS argument k + 1 is the law routine's argument k.
    Arguments<55> a(unread.address());
    a[1] = &law;
    a[2] = &g.nel;
    a[9] = &time;
    a[10] = &timestep;
    a[11] = uparam.data();
    a[12] = g.rho0.data();
    a[13] = g.rho.data();
    // The components run xx, yy, zz, xy, yz, zx, as in the SIGEPS argument list: c = 3 sets
    // arguments 25, 37 and 43, the three xy arrays.
    for (int c = 0; c < 6; ++c) {
        a[22 + c] = g.strain_increment[c].data();
        a[34 + c] = g.old_stress[c].data();
        a[40 + c] = g.new_stress[c].data();
    }
    a[52] = g.soundsp.data();
    a[53] = g.viscmax.data();
    std::string trace = captured([&] { a.call(s.entry("ENG_SIGEPS")); });
    return trace;
}

FailureParameters read_failure_model(const Session& s, int model, const std::string& root,
                                     const std::string& si_text) {
    FailureParameters p;
    // A model that stores more than eight parameters needs a larger number here: ST_LECR has no
    // size argument where ST_LECM takes maxuparam.
    p.uparam.assign(8, 0.0);
    write_file(starter_file("SI", root, model), si_text);
    Unread unread(16);
    int length = static_cast<int>(root.size());
    int arg6 = 0, arg9 = 0;
    Arguments<11> a(unread.address());
    a[1] = &model;
    a[2] = const_cast<char*>(root.data());
    a[3] = &length;
    a[4] = p.uparam.data();
    a[6] = &p.nuparam;
    a[7] = &arg6;
    a[10] = &arg9;
    p.printed.trace = captured([&] { a.call(s.entry("ST_LECR")); });
    p.printed.listing = read_file(starter_file("SO", root, model));
    s.stop_if_asked("ST_LECR for failure model " + std::to_string(model), p.printed.trace);
    return p;
}

// The material table is a single column and each element has material number 1, so the whole group
// shares one model and one parameter set.
FailureGroup::FailureGroup(int elements, int model, const std::vector<double>& parameters)
    : nel(elements), uparam(parameters), column_length(120) {
    std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
    material_table.assign(static_cast<std::size_t>(column_length), 0);
    material_table[110] = model;  // entry 111: failure model number
    material_table[113] = 1;      // entry 114: position of its first parameter
    material.assign(n, 1);
    for (auto& v : stress) v.assign(n, 0.0);
    plastic_strain.assign(n, 0.0);
    // One block for all user variables: 4 elements with nuvar = 3 take 12 doubles.
    user_variables.assign(n * static_cast<std::size_t>(nuvar), 0.0);
    activity.assign(n, 1.0);
}

// The user variables, activity and delete flag are the group's own storage, so what the library
// changes in them is still there at the next call with the same group.
std::string evaluate_failure(const Session& s, int model, FailureGroup& g, double time) {
    Unread unread(static_cast<std::size_t>(g.nel) * 8);
    Arguments<44> a(unread.address());
    a[1] = &model;
    a[2] = &g.nel;
    a[4] = &g.nuvar;
    a[9] = &time;
    a[11] = g.uparam.data();
    a[13] = g.material_table.data();
    a[14] = &g.column_length;
    a[15] = g.material.data();
    a[16] = &g.delete_flag;
    for (int c = 0; c < 6; ++c) a[29 + c] = g.stress[c].data();
    a[35] = g.plastic_strain.data();
    a[38] = g.user_variables.data();
    a[39] = g.activity.data();
    return captured([&] { a.call(s.entry("ENG_FLAW")); });
}

BrickGroup::BrickGroup(int elements) : nel(elements) {
    std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
    for (auto* set : {&x, &y, &z, &vx, &vy, &vz, &mass, &inertia})
        for (auto& v : *set) v.assign(n, 0.0);
    volume.assign(n, 0.0);
    density.assign(n, 0.0);
    // Seven values per element in one block, 21 for 3 elements, unlike SolidLawGroup with its
    // separate array per component.
    stress.assign(n * 7, 0.0);
    for (auto& v : extra) v.assign(n, 0.0);
}

// Spreads the corners over arrays kept per node: corner k of element e goes to x[k][e], y[k][e]
// and z[k][e]. The element counts from 0 and must be below the size the group was built with.
void BrickGroup::set_brick(int element, const std::array<std::array<double, 3>, 8>& nodes) {
    for (int k = 0; k < 8; ++k) {
        x[k][static_cast<std::size_t>(element)] = nodes[k][0];
        y[k][static_cast<std::size_t>(element)] = nodes[k][1];
        z[k][static_cast<std::size_t>(element)] = nodes[k][2];
    }
}

std::string initialise_bricks(const Session& s, int type, const std::string& root, BrickGroup& g) {
    Unread unread(static_cast<std::size_t>(g.nel) * 8);
    int length = static_cast<int>(root.size());
    Arguments<106> a(unread.address());
    a[1] = &type;
    a[2] = const_cast<char*>(root.data());
    a[3] = &length;
    a[4] = &g.nel;
    a[6] = &g.id;
    a[7] = &g.imat;
    a[10] = g.volume.data();
    a[13] = g.density.data();
    // k = 2 sets arguments 17, 25, 33, 89 and 97, which are x3, y3, z3, mass3 and inertia3 in the
    // argument list.
    for (int k = 0; k < 8; ++k) {
        a[15 + k] = g.x[k].data();
        a[23 + k] = g.y[k].data();
        a[31 + k] = g.z[k].data();
        a[87 + k] = g.mass[k].data();
        a[95 + k] = g.inertia[k].data();
    }
    for (int k = 0; k < 4; ++k) a[103 + k] = g.extra[k].data();
    std::string trace = captured([&] { a.call(s.entry("ST_SINIUSR")); });
    s.stop_if_asked("ST_SINIUSR for user solid type " + std::to_string(type), trace);
    return trace;
}

std::string compute_bricks(const Session& s, int type, BrickGroup& g, double time, double timestep) {
    std::size_t n = static_cast<std::size_t>(g.nel > 0 ? g.nel : 1);
    Unread unread(n * 8);
    // 163 - 112 + 1 = 52 arrays. They give the library room to write and are dropped on return;
    // the caller sees only the trace and what changed in the group.
    std::vector<std::vector<double>> outputs(52, std::vector<double>(n, 0.0));  // arguments 112..163
    Arguments<163> a(unread.address());
    a[1] = &type;
    a[2] = &g.nel;
    a[3] = &g.arg2;
    a[4] = &g.id;
    a[5] = &g.arg5;
    a[7] = &time;
    a[8] = &timestep;
    a[10] = g.volume.data();
    a[11] = g.stress.data();
    a[14] = g.density.data();
    for (int k = 0; k < 8; ++k) {
        a[16 + k] = g.x[k].data();
        a[24 + k] = g.y[k].data();
        a[32 + k] = g.z[k].data();
        a[64 + k] = g.vx[k].data();
        a[72 + k] = g.vy[k].data();
        a[80 + k] = g.vz[k].data();
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) a[112 + k] = outputs[k].data();
    return captured([&] { a.call(s.entry("ENG_SUSER")); });
}

// Returns the integer left in argument 4, or 0 if the library stores nothing there. Both texts are
// in the caller's printed before stop_if_asked runs, so they survive if that call throws.
int read_property(const Session& s, int type, const std::string& root, const std::string& si_text, Printed& printed) {
    write_file(starter_file("SI", root, type), si_text);
    Unread unread(16);
    int length = static_cast<int>(root.size());
    int set = 0;
    Arguments<5> a(unread.address());
    a[1] = &type;
    a[2] = const_cast<char*>(root.data());
    a[3] = &length;
    a[4] = &set;
    printed.trace = captured([&] { a.call(s.entry("ST_LECG")); });
    printed.listing = read_file(starter_file("SO", root, type));
    s.stop_if_asked("ST_LECG for property type " + std::to_string(type), printed.trace);
    return set;
}

}  // namespace zelhost
