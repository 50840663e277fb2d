// Calls of single entry points on arrays the caller owns, for the tests and benchmarks
// that hand the library arrays of their own exact sizes: each writes the SI file a
// starter would, calls the entry point with its arrays in the argument positions the
// entry point expects, and collects the SO listing and the library's standard output.
// The demo and `zelhost test` lay their calls out from the family table instead
// (host/mat/families.hpp).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/entry_args.hpp"
#include "core/session.hpp"

namespace zelhost {

// What a call printed on standard output, and what it listed in its SO file.
struct Printed {
    std::string trace;
    std::string listing;
};

// ST_LECM: the law parameters as the reader stored them.
struct LawParameters {
    std::vector<double> uparam;  // MAXUPARAM values, as the reader left them
    int nuparam = 0;
    int arg6 = 0;
    int arg9 = 0;
    double arg10 = 0;
    Printed printed;
};
LawParameters read_law(const Session& s, int law, const std::string& root, const std::string& si_text,
                       int maxuparam = 10);

// A group of solid elements for ENG_SIGEPS: per-element arrays, element i at [i].
struct SolidLawGroup {
    explicit SolidLawGroup(int elements);
    int nel;
    std::vector<double> rho0, rho, soundsp, viscmax;
    std::array<std::vector<double>, 6> strain_increment, old_stress, new_stress;  // XX YY ZZ XY YZ ZX
};
std::string update_stresses(const Session& s, int law, std::vector<double>& uparam, SolidLawGroup& group,
                            double time, double timestep);

// ST_LECR: the failure model parameters.
struct FailureParameters {
    std::vector<double> uparam;
    int nuparam = 0;
    Printed printed;
};
FailureParameters read_failure_model(const Session& s, int model, const std::string& root,
                                     const std::string& si_text);

// A solid group for ENG_FLAW: one material whose failure model is `model`.
struct FailureGroup {
    FailureGroup(int elements, int model, const std::vector<double>& uparam);
    int nel;
    int nuvar = 1;
    int delete_flag = 0;
    std::vector<double> uparam;
    std::vector<int> material_table;  // one column: entry 111 the model, entry 114 the first parameter
    int column_length;
    std::vector<int> material;        // 1 for every element
    std::array<std::vector<double>, 6> stress;
    std::vector<double> plastic_strain, user_variables, activity;
};
std::string evaluate_failure(const Session& s, int model, FailureGroup& group, double time);
// Points the group's arguments of an ENG_FLAW call at the group (model and time are the caller's).
void point_failure_group(args::ENG_FLAW& a, FailureGroup& group);

// User solid elements: eight-node bricks, node k of element i at x[k][i] etc.
struct BrickGroup {
    explicit BrickGroup(int elements);
    int nel;
    int id = 1;
    int imat = 0;
    int arg2 = 0;
    int arg5 = 0;
    std::array<std::vector<double>, 8> x, y, z, vx, vy, vz, mass, inertia;
    std::vector<double> volume, density, stress /* nel x 7 */;
    std::array<std::vector<double>, 4> extra;  // the four further outputs of the initialisation
    void set_brick(int element, const std::array<std::array<double, 3>, 8>& nodes);
};
std::string initialise_bricks(const Session& s, int type, const std::string& root, BrickGroup& group);
std::string compute_bricks(const Session& s, int type, BrickGroup& group, double time, double timestep);

// ST_LECG: a property reader; returns what it set into its argument 4.
int read_property(const Session& s, int type, const std::string& root, const std::string& si_text, Printed& printed);

// The four-digit file number of the SI/SO names, as the library builds it.
std::string starter_file(const std::string& prefix, const std::string& root, int number);

}  // namespace zelhost
