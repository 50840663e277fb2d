/*
 * Runs single entry points in one pattern: arguments are pointed at the caller's group or at
 * locals, the call runs with standard output captured, and the captured text is handed back.
 * Results stay in the arrays the library was given. The readers also write an SI file before the
 * call and read the SO file of the same number after it; both names are relative, so the working
 * folder must not change in between. Readers and brick initialisation pass their trace to
 * stop_if_asked, while the stress, failure and brick computations return it unchecked.
 */
#include "core/calls.hpp"

#include <cstdio>

#include "core/capture.hpp"
#include "core/entry_args.hpp"
#include "core/reader_calls.hpp"

namespace zelhost {
namespace {

// Arguments the library and the samples do not read get a zeroed block of their own.
struct Unread {
    // Callers ask for 8 doubles per element: 3 elements ask for 24 and get the minimum of 64, 100
    // elements get 800.
    explicit Unread(std::size_t doubles) : block(doubles < 64 ? 64 : doubles, 0.0) {}
    std::vector<double> block;
    void* address() { return block.data(); }
};

// If the call throws, the capture's destructor still puts standard output back; the text is then
// lost.
template <class F>
std::string captured(F&& call) {
    StdoutCapture capture;
    call();
    return capture.finish();
}

}  // namespace

// Number 7 with prefix SI and root RUN gives SIRUN_0007.scr; a negative number or one above 9999
// gives four asterisks in place of the digits.
std::string starter_file(const std::string& prefix, const std::string& root, int number) {
    char digits[8];
    if (number >= 0 && number <= 9999)
        std::snprintf(digits, sizeof digits, "%04d", number);
    else
        std::snprintf(digits, sizeof digits, "****");
    return prefix + root + "_" + digits + ".scr";
}

LawParameters read_law(const Session& s, int law, const std::string& root, const std::string& si_text,
                       int maxuparam) {
    LawParameters p;
    write_input_file(starter_file("SI", root, law), si_text);
    // The size is at least 1 even for a maxuparam of 0 or less, while the reader is still told the
    // caller's own value.
    LawReaderCall c(law, root, static_cast<std::size_t>(maxuparam > 0 ? maxuparam : 1));
    c.maxuparam = maxuparam;
    p.printed.trace = captured([&] { s.call(c.arguments()); });
    p.uparam = c.uparam;
    p.nuparam = c.nuparam;
    p.arg6 = c.a6;
    p.arg9 = c.a9;
    p.arg10 = c.a10;
    // Read only after the call has returned; a missing SO file gives an empty listing.
    p.printed.listing = read_file(starter_file("SO", root, law));
    s.stop_if_asked("ST_LECM for law " + std::to_string(law), p.printed.trace);
    return p;
}

// Arrays have at least one entry, so a group of 0 elements still has addresses to pass; nel keeps
// the count as given.
SolidLawGroup::SolidLawGroup(int elements) : nel(elements) {
    std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
    rho0.assign(n, 0.0);
    rho.assign(n, 0.0);
    soundsp.assign(n, 0.0);
    viscmax.assign(n, 0.0);
    for (auto* set : {&strain_increment, &old_stress, &new_stress})
        for (auto& v : *set) v.assign(n, 0.0);
}

std::string update_stresses(const Session& s, int law, std::vector<double>& uparam, SolidLawGroup& g, double time,
                            double timestep) {
    Unread unread(static_cast<std::size_t>(g.nel) * 8);
    args::ENG_SIGEPS a(unread.address());
    a.law = &law;
    a.a8 = &time;
    a.a9 = &timestep;
    // The group under the names of the law's arguments.
    struct {
        // References, not copies: what the library writes through these names lands in the
        // caller's group. The names are the ones point_solid_law looks for, hence a52 for viscmax.
        int& nel;
        std::vector<double>& uparam;
        std::vector<double>& rho0;
        std::vector<double>& rho;
        std::array<std::vector<double>, 6>& deps;
        std::array<std::vector<double>, 6>& sigo;
        std::array<std::vector<double>, 6>& sign;
        std::vector<double>& soundsp;
        std::vector<double>& a52;
    } named{g.nel, uparam, g.rho0, g.rho, g.strain_increment, g.old_stress, g.new_stress, g.soundsp, g.viscmax};
    point_solid_law(a, named);
    std::string trace = captured([&] { s.call(a); });
    return trace;
}

FailureParameters read_failure_model(const Session& s, int model, const std::string& root,
                                     const std::string& si_text) {
    FailureParameters p;
    write_input_file(starter_file("SI", root, model), si_text);
    FailureReaderCall c(model, root, 8);
    p.printed.trace = captured([&] { s.call(c.arguments()); });
    p.uparam = c.uparam;
    p.nuparam = c.nuparam;
    p.printed.listing = read_file(starter_file("SO", root, model));
    s.stop_if_asked("ST_LECR for failure model " + std::to_string(model), p.printed.trace);
    return p;
}

FailureGroup::FailureGroup(int elements, int model, const std::vector<double>& parameters)
    : nel(elements), uparam(parameters), column_length(120) {
    std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
    // Sized here and not in the initialiser list, because column_length is declared after
    // material_table and would not be set yet.
    material_table.assign(static_cast<std::size_t>(column_length), 0);
    material_table[110] = model;  // entry 111: failure model number
    material_table[113] = 1;      // entry 114: position of its first parameter
    // Material numbers count from 1, so every element uses the table's only column.
    material.assign(n, 1);
    for (auto& v : stress) v.assign(n, 0.0);
    plastic_strain.assign(n, 0.0);
    // Sized with the default nuvar of 1; a caller that raises nuvar must enlarge this array to
    // elements times nuvar before the call.
    user_variables.assign(n * static_cast<std::size_t>(nuvar), 0.0);
    activity.assign(n, 1.0);
}

// Stores addresses only: the group must stay alive, and its vectors must not be resized, until the
// call is over.
void point_failure_group(args::ENG_FLAW& a, FailureGroup& g) {
    a.nel = &g.nel;
    a.nuvar = &g.nuvar;
    a.uparam = g.uparam.data();
    a.ipm = g.material_table.data();
    a.npropmi = &g.column_length;
    a.mat = g.material.data();
    a.delete_flag = &g.delete_flag;
    point_to(ZELHOST_TENSOR(a, sig), g.stress);
    a.epsp = g.plastic_strain.data();
    a.uvar = g.user_variables.data();
    a.off = g.activity.data();
}

std::string evaluate_failure(const Session& s, int model, FailureGroup& g, double time) {
    Unread unread(static_cast<std::size_t>(g.nel) * 8);
    args::ENG_FLAW a(unread.address());
    a.model = &model;
    a.time = &time;
    point_failure_group(a, g);
    return captured([&] { s.call(a); });
}

BrickGroup::BrickGroup(int elements) : nel(elements) {
    std::size_t n = static_cast<std::size_t>(elements > 0 ? elements : 1);
    for (auto* set : {&x, &y, &z, &vx, &vy, &vz, &mass, &inertia})
        for (auto& v : *set) v.assign(n, 0.0);
    volume.assign(n, 0.0);
    density.assign(n, 0.0);
    // One flat block of 7 values per element, unlike the nodal arrays, which are a separate vector
    // for each of the 8 nodes.
    stress.assign(n * 7, 0.0);
    for (auto& v : extra) v.assign(n, 0.0);
}

// Turns node-by-node points into per-coordinate arrays: for element 3, nodes[2][1] goes to
// y[2][3]. The element counts from 0 and must be below the size the group was built with.
// Velocities and masses are left alone.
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
    args::ST_SINIUSR a(unread.address());
    a.type = &type;
    // The name goes over as a pointer and a separate length; the cast only fits the argument's
    // type, and root must outlive the call.
    a.root = const_cast<char*>(root.data());
    a.root_length = &length;
    a.nel = &g.nel;
    a.id = &g.id;
    a.imat = &g.imat;
    a.volume = g.volume.data();
    a.rho = g.density.data();
    point_coordinates(a, g.x, g.y, g.z);
    point_to(ZELHOST_NODES(a, mass), g.mass);
    point_to(ZELHOST_NODES(a, inertia), g.inertia);
    // The nodal masses, inertias and these further outputs are written straight into the group,
    // ready for the caller to inspect.
    point_to(element_outputs(a), g.extra);
    std::string trace = captured([&] { s.call(a); });
    s.stop_if_asked("ST_SINIUSR for user solid type " + std::to_string(type), trace);
    return trace;
}

std::string compute_bricks(const Session& s, int type, BrickGroup& g, double time, double timestep) {
    std::size_t n = static_cast<std::size_t>(g.nel > 0 ? g.nel : 1);
    Unread unread(n * 8);
    // Each of the 52 outputs (163 - 112 + 1) has an array of its own, so writing one cannot
    // disturb another. They are dropped on return; a caller sees only what the library changes in
    // the group.
    std::array<std::vector<double>, 52> outputs;  // a112..a163
    for (auto& v : outputs) v.assign(n, 0.0);
    args::ENG_SUSER a(unread.address());
    a.type = &type;
    a.nel = &g.nel;
    a.a2 = &g.arg2;
    a.id = &g.id;
    a.a5 = &g.arg5;
    a.time = &time;
    a.timestep = &timestep;
    a.volume = g.volume.data();
    a.sig = g.stress.data();
    a.rho = g.density.data();
    point_coordinates(a, g.x, g.y, g.z);
    point_to(ZELHOST_NODES(a, vx), g.vx);
    point_to(ZELHOST_NODES(a, vy), g.vy);
    point_to(ZELHOST_NODES(a, vz), g.vz);
    point_to(element_outputs(a), outputs);
    return captured([&] { s.call(a); });
}

// Returns 0 when the reader leaves its argument untouched, since set starts at 0; the trace and
// listing go out through printed.
int read_property(const Session& s, int type, const std::string& root, const std::string& si_text, Printed& printed) {
    write_input_file(starter_file("SI", root, type), si_text);
    Unread unread(16);
    int length = static_cast<int>(root.size());
    int set = 0;
    args::ST_LECG a(unread.address());
    a.property_type = &type;
    a.root = const_cast<char*>(root.data());
    a.root_length = &length;
    a.a3 = &set;
    printed.trace = captured([&] { s.call(a); });
    printed.listing = read_file(starter_file("SO", root, type));
    s.stop_if_asked("ST_LECG for property type " + std::to_string(type), printed.trace);
    return set;
}

}  // namespace zelhost
