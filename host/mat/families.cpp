// The tables of families.hpp. Argument numbers are the user routine's (LECM29, SIGEPS29,
// FLAW04 ...); the places of each entry point say which routine argument each of its
// arguments is. The roles are those the library's own samples and the solver's calls
// give each position; the shell law layout, which the library does not read, is the
// driver's own, in the order of the solid one under plane stress.
#include "mat/families.hpp"

#include "mat/argument_map.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include <cstdio>

namespace zelhost::mat {
namespace {

std::string two_digits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The slot a number reaches through an entry point's routes (zeluser/route_list.def), the
// library's own choice, followed through the default slots that pass the call on (RINIUSR1
// to RINI29); "(none)" where the number calls nothing.
std::string routed_slot(std::string_view entry, int n) {
    struct Route {
        std::string_view entry;
        int number;
        bool others;
        std::string_view slot;
    };
    static constexpr Route routes[] = {
#define ZELUSER_ROUTE(e, number, slot) {#e, number, false, #slot},
#define ZELUSER_ROUTE_OTHERS(e, slot) {#e, 0, true, #slot},
#include "zeluser/route_list.def"
    };
    struct Forward {
        std::string_view from, to;
    };
    static constexpr Forward forwards[] = {
#define ZELUSER_FORWARD(family, name, target) {#name, #target},
#include "zeluser/slot_list.def"
    };
    std::string_view slot = "(none)";
    for (const Route& r : routes)
        if (r.entry == entry && (r.others || r.number == n)) {
            slot = r.slot;
            if (!r.others) break;  // a route of its own wins over the others
        }
    for (const Forward& f : forwards)
        if (f.from == slot) slot = f.to;
    return std::string(slot);
}

std::string law_slot(int n) { return routed_slot("ENG_SIGEPS", n); }
std::string law_shell_slot(int n) { return routed_slot("ENG_SIGEPSC", n); }
// The user laws 1..99 of ZELUSER_USER_LAWS.
std::string user_law_slot(int n) { return n >= 1 && n <= 99 ? "LUSER" + two_digits(n) : "(none)"; }
std::string user_shell_slot(int n) { return n >= 1 && n <= 99 ? user_law_slot(n) + "C" : "(none)"; }
std::string failure_slot(int n) { return routed_slot("ENG_FLAW", n); }
std::string failure_shell_slot(int n) { return routed_slot("ENG_FLAWC", n); }
std::string element_slot(int n) { return routed_slot("ENG_SUSER", n); }
std::string lecm_slot(int n) { return routed_slot("ST_LECM", n); }
std::string lecmuser_slot(int n) { return n >= 1 && n <= 99 ? "LECMUSER" + two_digits(n) : "(none)"; }
std::string lecr_slot(int n) { return routed_slot("ST_LECR", n); }
std::string sini_slot(int n) { return routed_slot("ST_SINIUSR", n); }
std::string rini_slot(int n) { return routed_slot("ST_RINIUSER", n); }
std::string ruser_slot(int n) { return routed_slot("ENG_RUSER", n); }
std::string lecg_slot(int n) { return routed_slot("ST_LECG", n); }
std::string lecguser_slot(int n) { return routed_slot("ST_LECGUSER", n); }
// The number a slot's name gives (SIGEPS31C: 31, RINIUSR4: none of the probed range's own).
int slot_number(const std::string& slot) {
    std::size_t end = slot.find_last_of("0123456789");
    if (end == std::string::npos) return -1;
    std::size_t begin = slot.find_last_not_of("0123456789", end) + 1;
    return std::stoi(slot.substr(begin, end + 1 - begin));
}

std::string lecsen_slot(int n) { return routed_slot("ST_LECSEN", n); }
std::string userwis_slot(int) { return "USERWIS"; }
std::string userwis_ini_slot(int) { return "USERWIS_INI"; }

using R = Role;

// ---- laws ----

// Law routine arguments 1..54 of ENG_SIGEPS. The roles are those the library's own solid
// element hands its law (volume, density, increments, stresses); 2 and 3 carry the
// reader's NUPARAM and its argument 6 (a count the reader sets).
const std::vector<ArgumentRole> solid_law = {
    {1, R::nel, 0, "NEL"},           {2, R::nuparam, 0, "NUPARAM"},   {3, R::nuvar, 0, "reader argument 6"},
    {8, R::time, 0, "TIME"},          {9, R::timestep, 0, "TIMESTEP"}, {10, R::uparam, 0, "UPARAM"},
    {11, R::rho0, 0, "RHO0"},         {12, R::rho, 0, "RHO"},          {13, R::volume, 0, "VOLUME"},
    {21, R::strain_increment, 0, "DEPSXX"}, {22, R::strain_increment, 1, "DEPSYY"},
    {23, R::strain_increment, 2, "DEPSZZ"}, {24, R::strain_increment, 3, "DEPSXY"},
    {25, R::strain_increment, 4, "DEPSYZ"}, {26, R::strain_increment, 5, "DEPSZX"},
    {33, R::old_stress, 0, "SIGOXX"}, {34, R::old_stress, 1, "SIGOYY"}, {35, R::old_stress, 2, "SIGOZZ"},
    {36, R::old_stress, 3, "SIGOXY"}, {37, R::old_stress, 4, "SIGOYZ"}, {38, R::old_stress, 5, "SIGOZX"},
    {39, R::new_stress, 0, "SIGNXX"}, {40, R::new_stress, 1, "SIGNYY"}, {41, R::new_stress, 2, "SIGNZZ"},
    {42, R::new_stress, 3, "SIGNXY"}, {43, R::new_stress, 4, "SIGNYZ"}, {44, R::new_stress, 5, "SIGNZX"},
    {51, R::sound_speed, 0, "SOUNDSP"}, {52, R::viscmax, 0, "VISCMAX"},
};

// Law routine arguments 1..55 of ENG_SIGEPSC. Plane stress: xx, yy, xy, yz, zx.
const std::vector<ArgumentRole> shell_law = {
    {1, R::nel, 0, "NEL"},           {2, R::nuparam, 0, "NUPARAM"},   {3, R::nuvar, 0, "reader argument 6"},
    {11, R::time, 0, "TIME"},         {12, R::timestep, 0, "TIMESTEP"}, {13, R::uparam, 0, "UPARAM"},
    {14, R::rho0, 0, "RHO0"},         {15, R::volume, 0, "AREA"},
    {23, R::strain_increment, 0, "DEPSXX"}, {24, R::strain_increment, 1, "DEPSYY"},
    {25, R::strain_increment, 3, "DEPSXY"}, {26, R::strain_increment, 4, "DEPSYZ"},
    {27, R::strain_increment, 5, "DEPSZX"},
    {33, R::old_stress, 0, "SIGOXX"}, {34, R::old_stress, 1, "SIGOYY"}, {35, R::old_stress, 3, "SIGOXY"},
    {36, R::old_stress, 4, "SIGOYZ"}, {37, R::old_stress, 5, "SIGOZX"},
    {38, R::new_stress, 0, "SIGNXX"}, {39, R::new_stress, 1, "SIGNYY"}, {40, R::new_stress, 3, "SIGNXY"},
    {41, R::new_stress, 4, "SIGNYZ"}, {42, R::new_stress, 5, "SIGNZX"},
    {48, R::sound_speed, 0, "SOUNDSP"}, {49, R::viscmax, 0, "VISCMAX"},
};

// LUSERnn and LUSERnnC: the arguments the driver fills directly; the rest travels in the
// record.
const std::vector<ArgumentRole> user_law = {
    {1, R::nel, 0, "NEL"}, {2, R::nuparam, 0, "NUPARAM"}, {3, R::nuvar, 0, "reader argument 6"},
    {4, R::time, 0, "TIME"}, {5, R::timestep, 0, "TIMESTEP"}, {6, R::uparam, 0, "UPARAM"},
};

// The host's arrays of the solid record: Vn.
const std::vector<ArgumentRole> user_solid_fields = {
    {1, R::rho0, 0, "RHO0"}, {2, R::rho, 0, "RHO"}, {3, R::volume, 0, "VOLUME"},
    {10, R::strain_increment, 0, "DEPSXX"}, {11, R::strain_increment, 1, "DEPSYY"},
    {12, R::strain_increment, 2, "DEPSZZ"}, {13, R::strain_increment, 3, "DEPSXY"},
    {14, R::strain_increment, 4, "DEPSYZ"}, {15, R::strain_increment, 5, "DEPSZX"},
    {16, R::total_strain, 0, "EPSXX"}, {17, R::total_strain, 1, "EPSYY"}, {18, R::total_strain, 2, "EPSZZ"},
    {19, R::total_strain, 3, "EPSXY"}, {20, R::total_strain, 4, "EPSYZ"}, {21, R::total_strain, 5, "EPSZX"},
    {37, R::old_stress, 0, "SIGOXX"}, {38, R::old_stress, 1, "SIGOYY"}, {39, R::old_stress, 2, "SIGOZZ"},
    {40, R::old_stress, 3, "SIGOXY"}, {41, R::old_stress, 4, "SIGOYZ"}, {42, R::old_stress, 5, "SIGOZX"},
    {43, R::strain_rate, 0, "EPSPXX"}, {44, R::strain_rate, 1, "EPSPYY"}, {45, R::strain_rate, 2, "EPSPZZ"},
    {46, R::strain_rate, 3, "EPSPXY"}, {47, R::strain_rate, 4, "EPSPYZ"}, {48, R::strain_rate, 5, "EPSPZX"},
    {51, R::new_stress, 0, "SIGNXX"}, {52, R::new_stress, 1, "SIGNYY"}, {53, R::new_stress, 2, "SIGNZZ"},
    {54, R::new_stress, 3, "SIGNXY"}, {55, R::new_stress, 4, "SIGNYZ"}, {56, R::new_stress, 5, "SIGNZX"},
    {63, R::sound_speed, 0, "SOUNDSP"},
};
const std::vector<ArgumentRole> user_solid_header = {
    {1, R::nel, 0, "NEL"}, {2, R::nuparam, 0, "NUPARAM"}, {3, R::nuvar, 0, "reader argument 6"},
    {4, R::step, 0, "step number"}, {5, R::law_number, 0, "user law number"},
};

// The host's arrays of the shell record.
const std::vector<ArgumentRole> user_shell_fields = {
    {1, R::rho0, 0, "RHO0"}, {2, R::volume, 0, "AREA"},
    {12, R::strain_increment, 0, "DEPSXX"}, {13, R::strain_increment, 1, "DEPSYY"},
    {14, R::strain_increment, 3, "DEPSXY"}, {15, R::strain_increment, 4, "DEPSYZ"},
    {16, R::strain_increment, 5, "DEPSZX"},
    {17, R::total_strain, 0, "EPSXX"}, {18, R::total_strain, 1, "EPSYY"}, {19, R::total_strain, 3, "EPSXY"},
    {20, R::total_strain, 4, "EPSYZ"}, {21, R::total_strain, 5, "EPSZX"},
    {27, R::old_stress, 0, "SIGOXX"}, {28, R::old_stress, 1, "SIGOYY"}, {29, R::old_stress, 3, "SIGOXY"},
    {30, R::old_stress, 4, "SIGOYZ"}, {31, R::old_stress, 5, "SIGOZX"},
    {32, R::strain_rate, 0, "EPSPXX"}, {33, R::strain_rate, 1, "EPSPYY"}, {34, R::strain_rate, 3, "EPSPXY"},
    {35, R::strain_rate, 4, "EPSPYZ"}, {36, R::strain_rate, 5, "EPSPZX"},
    {38, R::new_stress, 0, "SIGNXX"}, {39, R::new_stress, 1, "SIGNYY"}, {40, R::new_stress, 3, "SIGNXY"},
    {41, R::new_stress, 4, "SIGNYZ"}, {42, R::new_stress, 5, "SIGNZX"},
    {48, R::sound_speed, 0, "SOUNDSP"},
};
const std::vector<ArgumentRole> user_shell_header = {
    {1, R::nel, 0, "NEL"}, {2, R::nuparam, 0, "NUPARAM"}, {3, R::nuvar, 0, "reader argument 6"},
    {4, R::step, 0, "step number"}, {6, R::law_number, 0, "user law number"},
};

// The places of a record call's arguments, from the library's field map of the records.
EntryCall record_call(const char* entry) {
    struct Mapped {
        std::string_view entry;
        Places places;
    };
    static const Mapped map[] = {
#define ZELUSER_RECORD_PLACES(e, first, last, to, start) {#e, {first, last, To::to, start}},
#include "zeluser/record_fields.def"
    };
    EntryCall call{entry, {}};
    for (const Mapped& m : map)
        if (m.entry == entry) call.places.push_back(m.places);
    return call;
}

// The host's side of one user law evaluation: fill the record, run the law, read the
// results back. V51..V62 (shell: V11, V37, V38..V47, V49) come back into the same host
// arrays that fill them, so what a law leaves there is carried to the next step.
const std::vector<EntryCall> user_solid_calls = {
    record_call("ENG_GET_LAW_USER_VAR"),
    record_call("ENG_GET_LAW_USER_VAR_2"),
    // Routine arguments 1..3, the law number, then routine arguments 4..20.
    {"ENG_SIGEPS99", {{1, 3, To::argument, 1}, {4, 4, To::number}, {5, 21, To::argument, 4}}},
    record_call("ENG_SET_LAW_USER_VAR"),
};
// LUSER24 and LUSER44 take the library's scratch array as their argument 11: routine
// arguments 12.. are ENG_SIGEPS99 arguments 12..
const std::vector<EntryCall> user_solid_scratch_calls = {
    user_solid_calls[0], user_solid_calls[1],
    {"ENG_SIGEPS99", {{1, 3, To::argument, 1}, {4, 4, To::number}, {5, 11, To::argument, 4}, {12, 21, To::argument, 12}}},
    user_solid_calls[3],
};
const std::vector<EntryCall> user_shell_calls = {
    record_call("ENG_GET_LAWC_USER_VAR"),
    record_call("ENG_GET_LAWC_USER_VAR_2"),
    {"ENG_SIGEPS99C", {{1, 3, To::argument, 1}, {4, 4, To::number}, {5, 22, To::argument, 4}}},
    record_call("ENG_SET_LAWC_USER_VAR"),
    record_call("ENG_SET_LAWC_USER_VAR_2"),
};

// ---- failure models ----

// FLAW04 and the other solid failure routines: ENG_FLAW argument k + 1.
const std::vector<ArgumentRole> failure_solid = {
    {1, R::nel, 0, "NEL"},               {3, R::nuvar, 0, "NUVAR"},
    {8, R::time, 0, "TIME"},             {10, R::uparam, 0, "UPARAM"},
    {12, R::material_table, 0, "IPM"},   {13, R::table_length, 0, "NPROPMI"},
    {14, R::material, 0, "MAT"},         {15, R::deletion_flag, 0, "deletion flag"},
    {28, R::stress, 0, "SIGXX"}, {29, R::stress, 1, "SIGYY"}, {30, R::stress, 2, "SIGZZ"},
    {31, R::stress, 3, "SIGXY"}, {32, R::stress, 4, "SIGYZ"}, {33, R::stress, 5, "SIGZX"},
    {34, R::plastic_strain, 0, "EPSP"},  {37, R::user_variables, 0, "UVAR"},
    {38, R::activity, 0, "OFF"},
};

// FLAW04C and the other shell failure routines, on one layer: ENG_FLAWC argument k + 1.
// The layer's stresses, plastic strain and user variables are the layer's own; the
// failed layer count and the activity factor are the element's.
const std::vector<ArgumentRole> failure_shell = {
    {1, R::nel, 0, "NEL"},               {3, R::nuvar, 0, "NUVAR"},
    {8, R::time, 0, "TIME"},             {10, R::uparam, 0, "UPARAM"},
    {13, R::layers, 0, "NLAY"},          {14, R::material_table, 0, "IPM"},
    {15, R::table_length, 0, "NPROPMI"}, {16, R::material, 0, "MAT"},
    {17, R::stress, 0, "SIGXX", true}, {18, R::stress, 1, "SIGYY", true}, {19, R::stress, 3, "SIGXY", true},
    {20, R::stress, 4, "SIGYZ", true}, {21, R::stress, 5, "SIGZX", true},
    {32, R::plastic_strain, 0, "EPSP", true}, {35, R::user_variables, 0, "UVAR", true},
    {36, R::failed_layers, 0, "NFAIL"},  {37, R::activity, 0, "OFF"},
};

// ---- user solid elements ----

// SUSERnn: ENG_SUSER arguments 2 and 3 are routine arguments 1 and 2, argument 3 is the
// library's scratch unit, 4..163 are 4..163.
std::vector<ArgumentRole> solid_element() {
    std::vector<ArgumentRole> a = {
        {1, R::nel, 0, "NEL"},        {4, R::element_id, 0, "ID"}, {7, R::time, 0, "TIME"},
        {8, R::timestep, 0, "TIMESTEP"}, {10, R::element_volume, 0, "VOLUME"},
        {11, R::element_stress, 0, "SIG"}, {14, R::density, 0, "RHO"},
    };
    static const char* const xyz[3] = {"X", "Y", "Z"};
    static const char* const vxyz[3] = {"VX", "VY", "VZ"};
    static std::string names[6][8];
    for (int k = 0; k < 3; ++k)
        for (int n = 0; n < 8; ++n) {
            names[k][n] = std::string(xyz[k]) + std::to_string(n + 1);
            names[3 + k][n] = std::string(vxyz[k]) + std::to_string(n + 1);
            a.push_back({16 + 8 * k + n, R::coordinate, 8 * k + n, names[k][n].c_str()});
            a.push_back({64 + 8 * k + n, R::velocity, 8 * k + n, names[3 + k][n].c_str()});
        }
    static std::string outputs[52];
    for (int k = 0; k < 52; ++k) {
        outputs[k] = std::string("A").append(std::to_string(112 + k));
        a.push_back({112 + k, R::element_output, k, outputs[k].c_str()});
    }
    return a;
}

// SINInn, the starter's initialisation of the same elements: ST_SINIUSR arguments 4 and 5
// are routine arguments 1 and 2, argument 3 is the SO unit, 6..106 are 4..104. Its
// arguments share the element's blocks by role.
std::vector<ArgumentRole> solid_element_init() {
    std::vector<ArgumentRole> a = {
        {1, R::nel, 0, "NEL"}, {4, R::element_id, 0, "ID"}, {5, R::material_id, 0, "IMAT"},
        {8, R::element_volume, 0, "VOLUME"}, {11, R::density, 0, "RHO"},
    };
    static const char* const xyz[3] = {"X", "Y", "Z"};
    static std::string names[5][8];
    for (int n = 0; n < 8; ++n) {
        for (int k = 0; k < 3; ++k) {
            names[k][n] = std::string(xyz[k]) + std::to_string(n + 1);
            a.push_back({13 + 8 * k + n, R::coordinate, 8 * k + n, names[k][n].c_str()});
        }
        names[3][n] = "MASS" + std::to_string(n + 1);
        names[4][n] = "INERTIA" + std::to_string(n + 1);
        a.push_back({85 + n, R::nodal_mass, n, names[3][n].c_str()});
        a.push_back({93 + n, R::nodal_inertia, n, names[4][n].c_str()});
    }
    // The four further per-element values of the initialisation.
    a.push_back({101, R::element_output, 100, "A101"});
    a.push_back({102, R::element_output, 101, "A102"});
    a.push_back({103, R::element_output, 102, "A103"});
    a.push_back({104, R::element_output, 103, "A104"});
    return a;
}

// ---- user springs ----

// RUSERnn: ENG_RUSER argument 2 is routine argument 1, the scratch unit is 2, 3..28 are
// 3..28. The library reads none of them; this layout is the driver's own: the relative
// motion of the spring's second node against its first (x y z, then rotations about x y
// z), the forces and moments carried in and updated, the stiffness for the time step,
// the parameters ST_RINIUSER argument 5 (routine argument 3) left.
std::vector<ArgumentRole> spring() {
    static const char* const increments[6] = {"DUX", "DUY", "DUZ", "DRX", "DRY", "DRZ"};
    static const char* const totals[6] = {"UX", "UY", "UZ", "RX", "RY", "RZ"};
    static const char* const forces[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
    std::vector<ArgumentRole> a = {{1, R::nel, 0, "NEL"}, {3, R::time, 0, "TIME"}, {4, R::timestep, 0, "TIMESTEP"}};
    for (int c = 0; c < 6; ++c) {
        a.push_back({5 + c, R::motion_increment, c, increments[c]});
        a.push_back({11 + c, R::relative_motion, c, totals[c]});
        a.push_back({17 + c, R::spring_force, c, forces[c]});
    }
    a.push_back({23, R::spring_stiffness, 0, "STIFFNESS"});
    a.push_back({24, R::spring_energy, 0, "ENERGY"});
    a.push_back({25, R::user_variables, 0, "UVAR"});
    a.push_back({26, R::spring_parameters, 0, "PARAMETERS"});
    return a;
}

// ---- starter readers ----

// ST_LECM readers (LECM29 ...) and ST_LECR readers (LECR04 ...): 1 and 2 the units, 3
// UPARAM, 4 MAXUPARAM (laws; failure models: not read), 5 NUPARAM, 6 a count the reader
// sets (handed to the law as its argument 3), 9 an integer, 10 a real (laws).
const std::vector<ArgumentRole> lecm_roles = {
    {3, R::uparam, 0, "UPARAM"}, {4, R::maxuparam, 0, "MAXUPARAM"}, {5, R::nuparam, 0, "NUPARAM"},
    {6, R::count, 0, "argument 6"}, {9, R::integer, 0, "argument 9"}, {10, R::real, 0, "argument 10"},
};
const std::vector<ArgumentRole> lecr_roles = {
    {3, R::uparam, 0, "UPARAM"}, {5, R::nuparam, 0, "NUPARAM"}, {6, R::count, 0, "argument 6"},
    {9, R::integer, 0, "argument 9"},
};
const std::vector<ArgumentRole> lecg_roles = {{3, R::integer, 0, "argument 3"}};

// The starter file arguments (number, root name, its length), then the reader routine's
// arguments from `first`.
EntryCall starter_call(const char* entry, int routine_arguments, int first = 3) {
    return {entry, {{1, 1, To::number}, {2, 2, To::root}, {3, 3, To::root_length},
                    {4, 4 + routine_arguments - first, To::argument, first}}};
}

}  // namespace

const std::vector<Reader>& readers() {
    using Entry = EntryCall;
    // Never destroyed, as the families below.
    static const std::vector<Reader>& all = *new std::vector<Reader>{
        {.entry = "ST_LECM", .what = "law", .routine_arguments = 10, .call = starter_call("ST_LECM", 10),
         .roles = lecm_roles, .slot = lecm_slot},
        // ST_LECM99: the file number, the root name and its length, then the user law
        // number; the reader sees the layout of the ST_LECM readers, then the starter
        // user buffer (routine argument 11), which the library hands over itself.
        {.entry = "ST_LECM99", .what = "user law", .routine_arguments = 11,
         .call = Entry{"ST_LECM99", {{1, 1, To::number}, {2, 2, To::root}, {3, 3, To::root_length}, {4, 4, To::number},
                                     {5, 12, To::argument, 3}}},
         .roles = lecm_roles, .number_is_separate = true, .user_buffer = true, .slot = lecmuser_slot},
        {.entry = "ST_LECR", .what = "failure model", .routine_arguments = 10, .call = starter_call("ST_LECR", 10),
         .roles = lecr_roles, .slot = lecr_slot},
        {.entry = "ST_LECG", .what = "property type", .routine_arguments = 4, .call = starter_call("ST_LECG", 4),
         .roles = lecg_roles, .slot = lecg_slot},
        {.entry = "ST_LECGUSER", .what = "property type", .routine_arguments = 4,
         .call = starter_call("ST_LECGUSER", 4), .roles = lecg_roles, .slot = lecguser_slot},
        {.entry = "ST_LECSEN", .what = "sensor type", .routine_arguments = 2,
         .call = Entry{"ST_LECSEN", {{1, 1, To::number}, {2, 2, To::root}, {3, 3, To::root_length}}},
         .slot = lecsen_slot},
        // The user window: no selector, the file number is always 1.
        {.entry = "ST_USERWIS", .what = "the user window", .routine_arguments = 13,
         .call = Entry{"ST_USERWIS", {{1, 1, To::root}, {2, 2, To::root_length}, {3, 13, To::argument, 3}}},
         .file_number = 1, .slot = userwis_slot},
        {.entry = "ST_USERWIS_INI", .what = "the user window", .routine_arguments = 12,
         .call = Entry{"ST_USERWIS_INI", {{1, 1, To::root}, {2, 2, To::root_length}, {3, 12, To::argument, 3}}},
         .file_number = 1, .slot = userwis_ini_slot},
        // Spring initialisation: SO only; routine argument 1 is ST_RINIUSER argument 4, 2
        // the SO unit, 3..13 arguments 5..15.
        {.entry = "ST_RINIUSER", .what = "spring type", .routine_arguments = 13,
         .call = Entry{"ST_RINIUSER", {{1, 1, To::number}, {2, 2, To::root}, {3, 3, To::root_length},
                                       {4, 4, To::argument, 1}, {5, 15, To::argument, 3}}},
         .si = false, .slot = rini_slot},
        // User solid element initialisation: SO only; the element's own arrays.
        {.entry = "ST_SINIUSR", .what = "user solid type", .routine_arguments = 104,
         .call = Entry{"ST_SINIUSR", {{1, 1, To::number}, {2, 2, To::root}, {3, 3, To::root_length},
                                      {4, 5, To::argument, 1}, {6, 106, To::argument, 4}}},
         .roles = solid_element_init(), .si = false, .slot = sini_slot},
    };
    return all;
}

const Reader* find_reader(const std::string& entry) {
    for (const Reader& r : readers())
        if (entry == r.entry) return &r;
    return nullptr;
}

const std::vector<Family>& families() {
    // Never destroyed: a crash or exit report that runs in the process's exit handlers
    // still reads it.
    static const std::vector<Family>& all = *new std::vector<Family>([] {
        const std::vector<int> solid_components = {0, 1, 2, 3, 4, 5}, shell_components = {0, 1, 3, 4, 5};
        std::vector<Family> f;
        // After the law number, law routine argument k is place k + 1.
        f.push_back({"solid", Kind::law, "ST_LECM", {{"ENG_SIGEPS", {{1, 1, To::number}, {2, 55, To::argument, 1}}}},
                     {}, {}, law_slot, 54, solid_law, 0, 0, {}, {}, solid_components});
        f.push_back({"shell", Kind::law, "ST_LECM", {{"ENG_SIGEPSC", {{1, 1, To::number}, {2, 56, To::argument, 1}}}},
                     {}, {}, law_shell_slot, 55, shell_law, 0, 0, {}, {}, shell_components, "solid"});
        // User laws: 20 routine arguments and the record (LUSER24, LUSER44: 21, no record).
        f.push_back({"user-solid", Kind::law, "ST_LECM99", user_solid_calls, user_solid_scratch_calls, {24, 44},
                     user_law_slot, 21, user_law, 63, 5, user_solid_fields, user_solid_header, solid_components});
        f.push_back({"user-shell", Kind::law, "ST_LECM99", user_shell_calls, {}, {}, user_shell_slot, 21, user_law, 49,
                     6, user_shell_fields, user_shell_header, shell_components, "user-solid"});
        f.push_back({"solid", Kind::failure, "ST_LECR", {{"ENG_FLAW", {{1, 1, To::number}, {2, 44, To::argument, 1}}}},
                     {}, {}, failure_slot, 43, failure_solid, 0, 0, {}, {}, solid_components});
        f.push_back({"shell", Kind::failure, "ST_LECR",
                     {{"ENG_FLAWC", {{1, 1, To::number}, {2, 43, To::argument, 1}}}}, {}, {}, failure_shell_slot, 42,
                     failure_shell, 0, 0, {}, {}, shell_components, "solid"});
        f.push_back({"solid", Kind::element, "ST_SINIUSR",
                     {{"ENG_SUSER", {{1, 1, To::number}, {2, 3, To::argument, 1}, {4, 163, To::argument, 4}}}}, {}, {},
                     element_slot, 163, solid_element(), 0, 0, {}, {}, solid_components});
        f.push_back({"spring", Kind::spring, "ST_RINIUSER",
                     {{"ENG_RUSER", {{1, 1, To::number}, {2, 2, To::argument, 1}, {3, 28, To::argument, 3}}}}, {}, {},
                     ruser_slot, 28, spring(), 0, 0, {}, {}, {}});
        // The families a test file's argument map lays out (argument_map.cpp).
        for (const MappedFamily& m : mapped_families())
            f.push_back({m.name, Kind::mapped, m.readers.empty() ? m.entry : m.readers[0], {}, {}, {}, m.slot,
                         m.routine_arguments, {}, 0, 0, {}, {}, {}});
        return f;
    }());
    return all;
}

bool spring_without_engine_routine(int type) { return type >= 37 && type <= 42; }

std::string spring_without_engine_routine_reason(int type) {
    return "spring type " + std::to_string(type) + " has a starter initialisation (" + find_reader("ST_RINIUSER")->slot(type) +
           "), yet ENG_RUSER calls no routine for it: the engine runs types 29, 30 and 31 only, and the spring would "
           "have no force";
}

const Family* find_family(const std::string& name, Kind kind) {
    for (const Family& f : families())
        if (f.kind == kind && name == f.name) return &f;
    return nullptr;
}

std::string family_names(Kind kind) {
    std::vector<std::string> names;
    for (const Family& f : families())
        if (f.kind == kind) names.push_back(f.name);
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k)
        out += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    return out;
}

const ArgumentRole* find_role(const Family& family, Role role, int component, bool* in_fields) {
    for (const ArgumentRole& a : family.arguments)
        if (a.role == role && a.component == component) {
            if (in_fields) *in_fields = false;
            return &a;
        }
    for (const ArgumentRole& a : family.fields)
        if (a.role == role && a.component == component) {
            if (in_fields) *in_fields = true;
            return &a;
        }
    return nullptr;
}

const ArgumentRole* find_role(const Reader& reader, Role role) {
    for (const ArgumentRole& a : reader.roles)
        if (a.role == role) return &a;
    return nullptr;
}

bool integer_argument(const Family& family, int position) {
    for (const ArgumentRole& a : family.arguments)
        if (a.position == position) switch (a.role) {
                case Role::nel:
                case Role::nuparam:
                case Role::nuvar:
                case Role::step:
                case Role::law_number:
                case Role::material_table:
                case Role::table_length:
                case Role::material:
                case Role::layers:
                case Role::deletion_flag: return true;
                default: return false;
            }
    return false;
}

std::vector<int> carried_fields(const Family& family) {
    std::set<int> filled, handed_back;
    for (const EntryCall& c : family.update) {
        const std::string entry = c.entry;
        std::set<int>* into = entry.find("_GET_") != std::string::npos   ? &filled
                              : entry.find("_SET_") != std::string::npos ? &handed_back
                                                                         : nullptr;
        if (!into) continue;
        for (const Places& p : c.places)
            for (int place = p.first; place <= p.last; ++place) {
                const int k = place - p.first;
                if (p.to == To::field) into->insert(p.start + k);
                if (p.to == To::counted && k % 2 == 0) into->insert(p.start + k / 2);
            }
    }
    std::vector<int> carried;
    for (int v : filled)
        if (handed_back.count(v) && !std::any_of(family.fields.begin(), family.fields.end(),
                                                 [&](const ArgumentRole& r) { return r.position == v; }))
            carried.push_back(v);
    return carried;
}

std::string number_refusal(std::string (*slot)(int), int number, const std::string& what,
                           const std::string& named) {
    if (!named.empty()) {
        std::string target = slot(number);
        if (target == named) return "";
        if (target != "(none)")
            return what + " " + std::to_string(number) + " runs in slot " + target + ", not " + named;
    }
    constexpr int probed = 1000;  // every slot's numbers lie far below
    std::map<std::string, std::vector<int>> by_slot;
    for (int n = 0; n < probed; ++n)
        if (std::string s = slot(n); s != "(none)") by_slot[s].push_back(n);
    auto own = [&](const std::string& s, int n) {
        const std::vector<int>& all = by_slot[s];
        if (all.size() == 1) return all.front() == n;
        int named = slot_number(s);
        bool names_one = std::find(all.begin(), all.end(), named) != all.end();
        return names_one ? n == named : true;  // LECR_OTHER: every number it serves
    };
    std::string target = slot(number);
    if (target != "(none)" && own(target, number)) return "";
    std::vector<int> accepted;
    for (const auto& [s, numbers] : by_slot)
        for (int n : numbers)
            if (own(s, n)) accepted.push_back(n);
    std::sort(accepted.begin(), accepted.end());
    std::string list;
    if (accepted.size() > 4 && accepted.back() - accepted.front() + 1 == static_cast<int>(accepted.size()))
        list = std::to_string(accepted.front()) + " to " + std::to_string(accepted.back());
    else
        for (std::size_t k = 0; k < accepted.size(); ++k)
            list += (k == 0 ? "" : k + 1 == accepted.size() ? " or " : ", ") + std::to_string(accepted[k]);
    std::string why = target == "(none)" ? "has no slot in the library"
                                         : "has no slot of its own: the library runs " + target + " for it, the slot of " +
                                               what + " " + std::to_string(slot_number(target));
    return what + " " + std::to_string(number) + " " + why + "; the driver takes " + what + " " + list;
}

}  // namespace zelhost::mat
