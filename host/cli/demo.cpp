// zelhost demo: one starter and engine session over every working sample, as the solver
// would run it, keeping a run folder and printing a short summary.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/commands.hpp"
#include "mat/families.hpp"
#include "mat/group.hpp"
#include "core/capture.hpp"
#include "core/exit_codes.hpp"

namespace zelhost {
namespace {

using mat::ElementGroup;
using mat::Kind;
using mat::ReaderResult;
using mat::Role;

// The demo's groups and readers are the driver's: laid out from the family table.
const mat::Family& family(const char* name, Kind kind) { return *mat::find_family(name, kind); }

// The table lookup is dereferenced unchecked, so `entry` must be a name that find_reader knows.
// `group` is passed only for the element initializer, which works on a group's arrays; the other
// readers leave it null.
ReaderResult read(const Session& s, const char* entry, int number, const std::string& root, const std::string& si,
                  int maxuparam = 512, ElementGroup* group = nullptr) {
    return mat::call_reader(s, *mat::find_reader(entry), number, root, si, maxuparam, group);
}

// One evaluation of a group, what the library printed captured.
std::string update(const Session& s, ElementGroup& g) {
    // The capture has to be open before the update starts and is closed right after it, so the
    // returned text belongs to this one evaluation and the demo's own printf output stays out of
    // it.
    StdoutCapture capture;
    g.update(s);
    return capture.finish();
}

// A reader's value by the entry point's argument name.
const std::vector<double>& value(const ReaderResult& r, const char* name) {
    // The function returns a reference, so the fallback for an unknown name must be static to
    // outlive the call. A name that is found yields a reference into `r`, which the caller must
    // keep alive.
    static const std::vector<double> none;
    for (const ReaderResult::Value& v : r.values)
        if (v.name == name) return v.values;
    return none;
}
// An absent name gives 0, which the caller cannot tell from a stored 0.
int integer(const ReaderResult& r, const char* name) {
    for (const ReaderResult::Value& v : r.values)
        if (v.name == name) return v.first_integer;
    return 0;
}
// Lets a value that the reader did not return print as 0 instead of indexing an empty vector.
double first(const std::vector<double>& v) { return v.empty() ? 0.0 : v[0]; }


// The trace log of the run folder: the library's standard output, call by call.
class RunFolder {
public:
    // The name is relative, so the object must be created after run_demo has moved into the run
    // folder. Opening it empties a log left by an earlier run.
    RunFolder() : trace_("trace.log") {}
    void trace(const std::string& call, const std::string& text) {
        trace_ << "==> " << call << "\n" << text;
        // Flushed per call because exit() does not destroy local objects: if a later call ended
        // the process, buffered text would be lost.
        trace_.flush();
    }

private:
    std::ofstream trace_;
};

void show_listing(const std::string& listing) {
    for (const std::string& line : split_lines(listing)) std::printf("      | %s\n", line.c_str());
}

std::size_t line_count(const std::string& text) { return split_lines(text).size(); }

void law29(const Session& s, RunFolder& run) {
    std::printf("\n1. Elastic user law 29\n");
    // One record of two 20-column fields, E = 210000 and nu = 0.3. The padding counts: a number
    // moved across column 20 would be split between the fields.
    std::string si = "             210000.                 0.3\n";
    const std::string root = "law";
    // A MAXUPARAM of 5 just fits the five values of this reader: E/(1-nu^2) = 230769.23,
    // nu*E/(1-nu^2) = 69230.769, G = 80769.231, E and nu. With a smaller limit it stores none of
    // them, and the reads of uparam[3] and uparam[4] below would have nothing to rest on. A11
    // comes back separately as 282692.31.
    ReaderResult law = read(s, "ST_LECM", 29, root, si, 5);
    const double a11 = first(value(law, "a10"));
    run.trace("ST_LECM law 29", law.printed.trace);
    std::printf("   ST_LECM read %s: NUPARAM %d, UPARAM =", starter_file("SI", root, 29).c_str(), law.nuparam);
    for (double v : law.uparam) std::printf(" %.8g", v);
    std::printf(", A11 %.8g\n   SO listing %s:\n", a11, starter_file("SO", root, 29).c_str());
    show_listing(law.printed.listing);

    // The engine hands the stress update the parameters as the reader stored them; the
    // sample update reads positions 4 and 5 as its lAME and A11.
    const int elements = 4, cycles = 5;
    ElementGroup group(family("solid", Kind::law), 29, elements);
    std::copy(law.uparam.begin(), law.uparam.end(), group.uparam());
    group.set_int(Role::nel, elements);
    group.set_int(Role::nuparam, law.nuparam);
    group.set_int(Role::nuvar, law.count);
    for (int i = 0; i < elements; ++i) {
        // Initial and current density start equal. They rise by 10% of the base value per element,
        // from 7.8e-9 to 1.014e-8 for the fourth, so the elements differ in density as well as in
        // strain.
        group.at(Role::rho0)[i] = group.at(Role::rho)[i] = 7.8e-9 * (1 + 0.1 * i);
        group.at(Role::strain_increment, 0)[i] = 1e-4 * (i + 1);  // uniaxial strain, a different rate per element
    }
    std::ofstream csv("law29.csv");
    csv << "cycle,element,sig_xx,sig_yy,sig_zz,sound_speed\n";
    std::printf("   ENG_SIGEPS law 29 on %d solids, %d cycles of uniaxial strain (element 1):\n", elements, cycles);
    std::printf("      cycle      sig_xx        sig_yy        sound speed\n");
    // Taken once and read after every update, so these pointers rely on the group keeping its
    // arrays in place for the whole loop.
    const double* sign[3] = {group.at(Role::new_stress, 0), group.at(Role::new_stress, 1), group.at(Role::new_stress, 2)};
    const double* soundsp = group.at(Role::sound_speed);
    // The strain increments were set before the loop and are not rewritten in it, so every cycle
    // strains an element by the same amount again; element 1 has accumulated 5e-4 after five
    // cycles.
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        group.at(Role::time)[0] = cycle * 1e-6;
        group.at(Role::timestep)[0] = 1e-6;
        std::string trace = update(s, group);
        // Logged before the stop check, so the trace of this call is on disk even if the check
        // ends the demo.
        run.trace("ENG_SIGEPS law 29 cycle " + std::to_string(cycle), trace);
        s.stop_if_asked("ENG_SIGEPS law 29", trace);
        for (int i = 0; i < elements; ++i)
            csv << cycle << ',' << i + 1 << ',' << sign[0][i] << ',' << sign[1][i] << ',' << sign[2][i] << ','
                << soundsp[i] << '\n';
        std::printf("      %5d  %12.6g  %12.6g  %12.6g   (%zu trace lines)\n", cycle, sign[0][0], sign[1][0],
                    soundsp[0], line_count(trace));
        // The six new stresses become the old ones of the next cycle. Without this copy the stress
        // would not build up: each update would start again from the initial old stress.
        for (int c = 0; c < 6; ++c)
            std::copy_n(group.at(Role::new_stress, c), elements, group.at(Role::old_stress, c));
    }

    // What an engineer sees: the two samples keep their own parameter layouts, and the host
    // hands UPARAM over as the reader left it.
    const double e = law.uparam[3], nu = law.uparam[4];
    // With E = 210000 and nu = 0.3 this is 63000 / 0.52 = 121153.85 MPa. At element 1's increment
    // of 1e-4 the text below therefore quotes 28.2692 MPa for sig_xx and 12.1154 MPa for sig_yy
    // per cycle.
    const double lame = nu * e / ((1 + nu) * (1 - 2 * nu));
    const double strain = group.at(Role::strain_increment, 0)[0];
    std::printf("   These are not steel's stresses. Steel (E = %g MPa, nu = %g) under a uniaxial strain of\n"
                "   %g per cycle gains sig_xx = A11 * %g = %.6g MPa and sig_yy = lambda * %g =\n"
                "   %.6g MPa per cycle (A11 = %.6g MPa, lambda = %.6g MPa), with a sound speed of\n"
                "   sqrt(A11/rho) = %.6g mm/s. The reader LECM29 stores E and nu at UPARAM(4) and (5),\n"
                "   and the stress update SIGEPS29 reads those two positions as its lAME and A11: nu = %g acts\n"
                "   as the axial modulus, E = %g as the lateral one, and the sound speed takes nu for a\n"
                "   modulus too. Both samples are kept as they stand; a law of your own reads back what its\n"
                "   reader stored (README, \"Your own law in five minutes\").\n",
                e, nu, strain, strain, a11 * strain, strain, lame * strain, a11, lame,
                std::sqrt(a11 / group.at(Role::rho)[0]), nu, e);
}

// The material table of a group of one material: entry 111 the failure model, entry 114
// the position of its first parameter in UPARAM.
void name_model(ElementGroup& g, int model) {
    // The group hands out its arrays as double*, but this one holds packed ints, hence the cast.
    // Entries are counted from 1, so 111 and 114 are indices 110 and 113, and the table needs at
    // least 114 ints; failure4 declares 120. The position stored is also counted from 1: 1 means
    // the first value of UPARAM.
    int* table = reinterpret_cast<int*>(g.at(Role::material_table));
    table[110] = model;
    table[113] = 1;
}

void failure4(const Session& s, RunFolder& run) {
    std::printf("\n2. User failure model 4\n");
    // Columns 1-20 hold the maximum plastic deformation, 21-30 the shell mode and 31-40 the solid
    // mode. Mode 1 in both selects element deletion, so the listing shows both deletion lines.
    std::string si = "                0.05         1         1\n";
    const std::string root = "failure";
    // The reader stores three parameters, well inside the limit of 8, so the indices 0 to 2
    // printed below exist.
    ReaderResult model = read(s, "ST_LECR", 4, root, si, 8);
    run.trace("ST_LECR model 4", model.printed.trace);
    std::printf("   ST_LECR read %s: NUPARAM %d, UPARAM = %.8g %.8g %.8g\n   SO listing %s:\n",
                starter_file("SI", root, 4).c_str(), model.nuparam, model.uparam[0], model.uparam[1],
                model.uparam[2], starter_file("SO", root, 4).c_str());
    show_listing(model.printed.listing);

    const int elements = 6, cycles = 16;
    ElementGroup group(family("solid", Kind::failure), 4, elements);
    std::copy(model.uparam.begin(), model.uparam.end(), group.uparam());
    group.set_int(Role::nel, elements);
    group.set_int(Role::nuvar, model.count);
    group.set_int(Role::table_length, 120);
    name_model(group, 4);
    // Packed ints in double storage, as in name_model.
    int* material = reinterpret_cast<int*>(group.at(Role::material));
    double* activity = group.at(Role::activity);
    double* plastic = group.at(Role::plastic_strain);
    // Every element refers to material 1, the only one in the table. The activity factor is set to
    // 1 here and not again in the loop, so whatever one update leaves in it is what the next one
    // receives.
    for (int i = 0; i < elements; ++i) material[i] = 1, activity[i] = 1.0;
    std::ofstream csv("failure4.csv");
    csv << "cycle,element,plastic_strain,activity,deletion_flag\n";
    std::printf("   ENG_FLAW model 4 on %d solids whose plastic strain grows at different rates:\n", elements);
    std::printf("      cycle  activity factor of elements 1..%d          deletion flag\n", elements);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // Assigned as a total, not added up. Against the limit of 0.05, element 6 is first above
        // it in cycle 5 (5 * 0.002 * 6 = 0.06) and element 2 in cycle 13 (0.052), while element 1
        // ends at 0.032 and stays below.
        for (int i = 0; i < elements; ++i) plastic[i] = cycle * 0.002 * (i + 1);
        group.at(Role::time)[0] = cycle * 1e-6;
        std::string trace = update(s, group);
        run.trace("ENG_FLAW model 4 cycle " + std::to_string(cycle), trace);
        s.stop_if_asked("ENG_FLAW model 4", trace);
        // One flag for the whole group, so the CSV repeats it on the row of each element.
        const int flag = mat::get_int(group.at(Role::deletion_flag));
        std::printf("      %5d ", cycle);
        for (int i = 0; i < elements; ++i) {
            std::printf(" %6.4f", activity[i]);
            csv << cycle << ',' << i + 1 << ',' << plastic[i] << ',' << activity[i] << ',' << flag << '\n';
        }
        std::printf("   %d\n", flag);
    }
}

void solid29(const Session& s, RunFolder& run) {
    std::printf("\n3. User solid element 29\n");
    const int elements = 3;
    ElementGroup group(family("solid", Kind::element), 29, elements);
    group.set_int(Role::nel, elements);
    group.set_int(Role::element_id, 1);
    const double c = std::cos(0.5), sn = std::sin(0.5);
    std::array<std::array<double, 3>, 8> cube{}, box{}, skewed{};
    for (int k = 0; k < 8; ++k) {
        // Nodes 0 to 3 go round the bottom face as (0,0), (1,0), (1,1), (0,1), and nodes 4 to 7
        // repeat that order on the top. Nodes 1, 2, 5 and 6 are thus the +x face, which the
        // velocity loop below depends on.
        double bx = (k == 1 || k == 2 || k == 5 || k == 6) ? 1 : 0;
        double by = (k == 2 || k == 3 || k == 6 || k == 7) ? 1 : 0;
        double bz = k >= 4 ? 1 : 0;
        cube[k] = {bx, by, bz};
        box[k] = {10 + c * 2 * bx - sn * 3 * by, 5 + sn * 2 * bx + c * 3 * by, 4 * bz};  // 2 x 3 x 4, turned
        // Each distortion carries the factor bz, so the base stays the unit square and only the
        // top moves: node 6 lands at (1.3, 1.1, 1.2).
        skewed[k] = {bx + 0.3 * bz, by + 0.1 * bx * bz, bz * (1 + 0.2 * by)};
    }
    // Node n's coordinate k of element i: the coordinate role's component 8 k + n.
    auto coordinate = [&](int k, int n) { return group.at(Role::coordinate, 8 * k + n); };
    const std::array<std::array<double, 3>, 8>* bricks[elements] = {&cube, &box, &skewed};
    for (int i = 0; i < elements; ++i)
        for (int n = 0; n < 8; ++n)
            for (int k = 0; k < 3; ++k) coordinate(k, n)[i] = (*bricks[i])[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
    double* density = group.at(Role::density);
    double* volume = group.at(Role::element_volume);
    for (int i = 0; i < elements; ++i) density[i] = 7.8e-9;  // steel; the bricks measure millimetres
    // Coordinates and density must be in the group before this call, since the initializer gets
    // its geometry and material from there. The volumes printed below are read from the same group
    // afterwards.
    ReaderResult init = read(s, "ST_SINIUSR", 29, "solid", "", 512, &group);
    run.trace("ST_SINIUSR type 29", init.printed.trace);
    std::printf("   ST_SINIUSR type 29: IMAT %d\n", integer(init, "imat"));
    const char* names[3] = {"unit cube", "2x3x4 box, turned", "skewed brick"};
    // References into `init`, or into the shared empty vector when a name is missing; the size
    // checks in the loop then print 0.
    const std::vector<double>&mass = value(init, "mass1"), &inertia = value(init, "inertia1");
    for (int i = 0; i < elements; ++i)
        std::printf("      %-18s volume %9.6f mm^3  nodal mass %10.4g t  inertia of node 1 %10.4g\n", names[i],
                    volume[i], static_cast<std::size_t>(i) < mass.size() ? mass[static_cast<std::size_t>(i)] : 0.0,
                    static_cast<std::size_t>(i) < inertia.size() ? inertia[static_cast<std::size_t>(i)] : 0.0);

    // Components 0 to 7 of the velocity are the x values of the eight nodes. For the turned box
    // this means the global x direction, not the direction normal to its face.
    for (int i = 0; i < elements; ++i)
        for (int n : {1, 2, 5, 6}) group.at(Role::velocity, n)[i] = 1.0;  // the +x face moves
    std::ofstream csv("solid29.csv");
    csv << "cycle,element,volume\n";
    std::printf("   ENG_SUSER type 29, 3 cycles, the +x face of each brick moving at 1 mm/s:\n");
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Time starts at 0 because the nodes move only at the end of a cycle: the first update
        // sees the bricks undeformed, the third with the face displaced by 0.002 mm, so the unit
        // cube is then 1.002 long.
        double time = cycle * 0.001;
        group.at(Role::time)[0] = time;
        group.at(Role::timestep)[0] = 0.001;
        // The service's list keeps growing over the whole session, so the count before the call is
        // subtracted to get the lines relayed by this update.
        std::size_t relayed = Services::instance().lines().size();
        std::string trace = update(s, group);
        run.trace("ENG_SUSER type 29 at time " + std::to_string(time), trace);
        s.stop_if_asked("ENG_SUSER type 29", trace);
        std::printf("      time %.3f: volumes %.6f %.6f %.6f, %zu trace lines, %zu lines relayed\n", time, volume[0],
                    volume[1], volume[2], line_count(trace), Services::instance().lines().size() - relayed);
        for (int i = 0; i < elements; ++i) csv << cycle + 1 << ',' << i + 1 << ',' << volume[i] << '\n';
        // The engine moves the nodes with their velocities between cycles.
        for (int n = 0; n < 8; ++n)
            for (int i = 0; i < elements; ++i) coordinate(0, n)[i] += group.at(Role::velocity, n)[i] * 0.001;
    }
}

void property29(const Session& s, RunFolder& run) {
    std::printf("\n4. User property 29\n");
    const std::string root = "property";
    // This reader is given an empty SI text; what it sets is read back from its argument `a3` and
    // its SO listing.
    ReaderResult property = read(s, "ST_LECG", 29, root, "");
    run.trace("ST_LECG type 29", property.printed.trace);
    std::printf("   ST_LECG type 29 set its argument to %d; SO listing %s:\n", integer(property, "a3"),
                starter_file("SO", root, 29).c_str());
    show_listing(property.printed.listing);
}

void empty_slot(const Session& s, RunFolder& run) {
    // Law 30's slot, or 31's when the library's user routines fill 30.
    std::vector<std::string> filled = user_filled_slots(s.library().path()).value_or(std::vector<std::string>{});
    // Without a slot table the list is empty, every slot counts as unfilled and law 30 is chosen.
    auto is_filled = [&](const char* slot) { return std::find(filled.begin(), filled.end(), slot) != filled.end(); };
    // A table naming only SIGEPS30 gives 31; one naming both gives 0, which here means that no
    // empty slot is left to show.
    const int law = !is_filled("SIGEPS30") ? 30 : !is_filled("SIGEPS31") ? 31 : 0;
    if (law == 0) {
        std::printf("\n5. An empty slot: none to show, the user routines fill SIGEPS30 and SIGEPS31\n");
        return;
    }
    std::printf("\n5. An empty slot: ENG_SIGEPS with law %d\n", law);
    ElementGroup group(family("solid", Kind::law), law, 1);
    group.set_int(Role::nel, 1);
    group.at(Role::timestep)[0] = 1e-6;
    // No stop_if_asked follows, unlike in the update loops above: the stop request is the result
    // to be shown, and acting on it could end the demo here.
    std::string trace = update(s, group);
    run.trace("ENG_SIGEPS law " + std::to_string(law), trace);
    for (const std::string& line : split_lines(trace)) std::printf("      | %s\n", line.c_str());
    // The last code is the one from the call just made, if it asked for a stop; 0 is printed when
    // none was recorded.
    auto stops = Services::instance().stop_codes();
    std::printf("   host_stop was called with code %d: a real engine would end the run here.\n",
                stops.empty() ? 0 : stops.back());
}

}  // namespace

int run_demo(const Session& s, const DemoOptions& options) {
    std::filesystem::create_directories(options.run_dir);
    // Made absolute before the directory changes. Afterwards the relative "zelhost-demo" would
    // resolve to a folder of that name inside itself, and the path in the closing message would be
    // wrong.
    std::filesystem::path folder = std::filesystem::absolute(options.run_dir);
    // The CSV files and logs are opened by bare name, so this must come before RunFolder and every
    // section. The process stays in the folder when the demo returns.
    std::filesystem::current_path(folder);
    std::printf("zelhost demo\n   library        %s\n   identity code  %d\n", s.library().path().c_str(),
                s.identity_code());
    std::printf("   units          mm, t (tonne), s, and MPa = N/mm^2: a density of 7.8e-9 t/mm^3 is steel's,\n"
                "                  speeds are in mm/s, masses in t\n");
    RunFolder run;
    law29(s, run);
    failure4(s, run);
    solid29(s, run);
    property29(s, run);
    empty_slot(s, run);

    // Written once at the end from the list that all sections added to. If a stop check ended the
    // demo earlier, this file would not be written, whereas trace.log would hold the calls so far.
    std::ofstream relayed("relayed.log");
    for (const RelayedLine& line : Services::instance().lines()) relayed << line.text << '\n';
    std::printf("\nRun folder %s:\n   SI/SO files, trace.log (the library's standard output), relayed.log (lines "
                "relayed through host_write_line), law29.csv, failure4.csv, solid29.csv\n",
                folder.string().c_str());
    // Reaching this point counts as passed; the stop code provoked by the empty slot does not
    // change the result.
    return exit_passed;
}

}  // namespace zelhost
