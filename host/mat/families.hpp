// The routine families the driver runs, one description each: the starter reader and its
// arguments, the engine calls of one evaluation with the places of their arguments, the
// roles of the routine's arguments (what the driver fills, reads back and carries), the
// host's arrays of a law user variable record, and the stress components held. Every
// call of the driver and the demo is laid out from these tables; families.cpp holds them.
#pragma once
#include <string>
#include <vector>

namespace zelhost::mat {

// What the driver puts into an argument, or reads from it. Arguments whose role is
// `carried` get a zeroed block of their own, kept from step to step and never touched.
enum class Role : unsigned char {
    carried,
    // filled before each call
    nel, nuparam, nuvar, time, timestep, uparam, rho0, rho, volume, strain_increment, old_stress, total_strain,
    strain_rate, step, law_number,
    // read after each call
    new_stress, sound_speed, viscmax,
    // failure models
    material_table,   // integers: one column per material, entry 111 the model, 114 its first parameter
    table_length,     // integers in one column of the material table
    material,         // integer per element: its material
    layers,           // number of layers through a shell's thickness
    stress,           // stresses handed over and cleared by the model (per layer on shells)
    plastic_strain,   // per element (per layer on shells)
    user_variables,   // NUVAR values per element, one column of elements each (per layer on shells)
    deletion_flag,    // an integer the model sets to 1
    failed_layers,    // per element: the count of failed layers
    activity,         // per element: 1 intact, 0 deleted
    // user solid elements
    element_id, material_id, element_volume, density, element_stress, coordinate, velocity, nodal_mass,
    nodal_inertia, element_output,
    // user springs: components x y z of translation, then of rotation (0..5)
    motion_increment, relative_motion, spring_force, spring_stiffness, spring_parameters, spring_energy,
    // starter readers
    maxuparam, count, integer, real,
};

// Argument `position` (a routine argument, a record field Vn or a header integer Hn) has
// `role`; `component` is the stress or strain component (xx yy zz xy yz zx: 0..5), the
// node (elements: coordinate k of node n is component 8 * k + n) or the output's index.
struct ArgumentRole {
    int position;
    Role role;
    int component;
    const char* name;
    bool per_layer = false;  // a block of its own for every layer
};

// Where the places (arguments) first..last of an entry point go: the selector number, the
// starter file's root name and its length, routine argument start + place - first, record
// field, header integer, a count of 1, or a block the library does not read. `counted`:
// pairs (field start + k, its count) for the counted arrays of the record calls.
enum class To : unsigned char { number, root, root_length, argument, field, header, count, unread, counted };
struct Places {
    int first, last;
    To to;
    int start = 0;
};

struct EntryCall {
    const char* entry;
    std::vector<Places> places;
};

// A starter reader: its entry point, the places of its arguments in the reader routine's
// numbering, the roles of the routine's arguments.
struct Reader {
    const char* entry;
    const char* what;            // "law", "user law", "failure model", "property type", ...
    int routine_arguments;       // the reader routine's, units 30 and 31 included
    EntryCall call;
    std::vector<ArgumentRole> roles = {};
    bool si = true;              // an SI file is read (spring initialisation: SO only)
    int file_number = 0;         // a fixed file number of the SI and SO names (0: the selector)
    bool number_is_separate = false;  // ST_LECM99: the file number, then the user law number
    bool user_buffer = false;    // the starter user buffer follows (ST_GET_USERBUF_VAR)
    std::string (*slot)(int number) = nullptr;
};
const std::vector<Reader>& readers();
const Reader* find_reader(const std::string& entry);

// What a family runs; `reader` names a test of a starter reader alone.
// `mapped`: a family whose arguments the test file's map names (argument_map.hpp).
enum class Kind : unsigned char { law, failure, element, reader, spring, mapped };

struct Family {
    const char* name;            // as test files and --family name it
    Kind kind;
    const char* reader;          // the starter entry point
    std::vector<EntryCall> update;            // one evaluation, in order
    std::vector<EntryCall> update_scratch;    // the same for the user laws whose argument 11 is the library's scratch array
    std::vector<int> scratch_numbers;         // those laws
    std::string (*slot)(int number);
    int routine_arguments;       // blocks carried, one per routine argument
    std::vector<ArgumentRole> arguments;
    int record_fields = 0, header = 0;        // a law user variable record's host arrays
    std::vector<ArgumentRole> fields, headers;
    std::vector<int> components; // the stress components the family's arguments hold
    const char* solid_twin = nullptr;         // shell families: the solid family of the same kind
};
const std::vector<Family>& families();
// The spring types whose initialisation the starter runs, yet the engine calls no routine
// for (ENG_RUSER runs 29, 30 and 31 only): true for 37..42.
bool spring_without_engine_routine(int type);
// Why such a type is refused: its initialisation's slot, and the force it would not have.
std::string spring_without_engine_routine_reason(int type);
// The family of that name and kind, or null.
const Family* find_family(const std::string& name, Kind kind);
// The names of a kind's families, for messages: "solid, shell, user-solid or user-shell".
std::string family_names(Kind kind);

// Why `number` cannot be asked for by number through `slot`, or "": the library routes it
// to no slot, or to the slot of another number (law 5 runs SIGEPS31, the slot of law 31).
// A slot that serves every number but a few and names none (LECR_OTHER) takes them all.
// `what`: "law", "failure model", ...; `named`: the slot the user asked the number to run in
// (--slot, slot = "..."): such a number is taken when it is the slot the library routes it
// to, and refused when it is another.
std::string number_refusal(std::string (*slot)(int), int number, const std::string& what,
                           const std::string& named = "");

// The record fields of a user law family that carry the law's own variables from step to
// step: filled from the host's arrays and handed back into them, and holding nothing the
// host fills itself (solid: V57 to V62). Empty for a family without a record.
std::vector<int> carried_fields(const Family& family);

// A shell family: its elements have no zz component, and a failure model's have layers.
inline bool is_shell(const Family& family) { return family.solid_twin != nullptr; }

// The first argument (routine argument, then record field) with this role and
// component, or null. `in_fields` says which it is.
const ArgumentRole* find_role(const Family& family, Role role, int component, bool* in_fields = nullptr);
const ArgumentRole* find_role(const Reader& reader, Role role);

// Whether the driver writes integers into the routine argument's block (NEL, NUPARAM, the
// material table, ...): a replay file shows the integers it holds, not their bytes as a double.
bool integer_argument(const Family& family, int position);

}  // namespace zelhost::mat
