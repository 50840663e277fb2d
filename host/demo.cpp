// zelhost demo: one starter and engine session over every working sample, as the solver
// would run it, keeping a run folder and printing a short summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands.hpp"
#include "zelhost/calls.hpp"
#include "zelhost/capture.hpp"

namespace zelhost {
namespace {


// The trace log of the run folder: the library's standard output, call by call.
class RunFolder {
public:
    // Opens trace.log relative to the current directory, so the object must be built after
    // run_demo has moved into the run folder.
    RunFolder() : trace_("trace.log") {}
    void trace(const std::string& call, const std::string& text) {
        // The text goes in unchanged after its heading, so the next heading starts on a fresh line
        // only if the text ended with a newline.
        trace_ << "==> " << call << "\n" << text;
        // Flushed after each call because a later stop_if_asked may end the process; what was
        // traced up to then is already handed to the file.
        trace_.flush();
    }

private:
    std::ofstream trace_;
};

void show_listing(const std::string& listing) {
    for (const std::string& line : split_lines(listing)) std::printf("      | %s\n", line.c_str());
}

std::size_t line_count(const std::string& text) { return split_lines(text).size(); }

// Runs the reader once, then feeds its UPARAM to five stress updates on one group of four
// elements. State lives in the group: the caller carries the stresses from cycle to cycle, and the
// closing text compares element 1 with textbook steel values.
void law29(const Session& s, RunFolder& run) {
    std::printf("\n1. Elastic user law 29\n");
    // Young's modulus 210000 and Poisson's ratio 0.3, each right-aligned in a 20-character field.
    std::string si = "             210000.                 0.3\n";
    const std::string root = "law";
    LawParameters law = read_law(s, 29, root, si, 5);
    run.trace("ST_LECM law 29", law.printed.trace);
    std::printf("   ST_LECM read %s: NUPARAM %d, UPARAM =", starter_file("SI", root, 29).c_str(), law.nuparam);
    for (double v : law.uparam) std::printf(" %.8g", v);
    std::printf(", A11 %.8g\n   SO listing %s:\n", law.arg10, starter_file("SO", root, 29).c_str());
    show_listing(law.printed.listing);

    // The engine hands the stress update the parameters as the reader stored them; the
    // sample update reads positions 4 and 5 as its lAME and A11.
    const int elements = 4, cycles = 5;
    // The group's arrays are indexed by component first, then by element.
    SolidLawGroup group(elements);
    for (int i = 0; i < elements; ++i) {
        // Densities rise by a tenth of the first per element, from 7.8e-9 to 1.014e-8 for element
        // 4. Current and initial density start equal, and this function does not change either
        // again.
        group.rho0[i] = group.rho[i] = 7.8e-9 * (1 + 0.1 * i);
        // Set once before the loop, which does not refill it: every cycle hands over the same
        // increments, 1e-4 for element 1 up to 4e-4 for element 4.
        group.strain_increment[0][i] = 1e-4 * (i + 1);  // uniaxial strain, a different rate per element
    }
    std::ofstream csv("law29.csv");
    csv << "cycle,element,sig_xx,sig_yy,sig_zz,sound_speed\n";
    std::printf("   ENG_SIGEPS law 29 on %d solids, %d cycles of uniaxial strain (element 1):\n", elements, cycles);
    std::printf("      cycle      sig_xx        sig_yy        sound speed\n");
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // The time passed is that of the end of the step: cycle 1 runs at 1e-6 with a step of
        // 1e-6.
        std::string trace = update_stresses(s, 29, law.uparam, group, cycle * 1e-6, 1e-6);
        run.trace("ENG_SIGEPS law 29 cycle " + std::to_string(cycle), trace);
        // Comes after the trace call, since it does not return when the library asked for a stop.
        s.stop_if_asked("ENG_SIGEPS law 29", trace);
        for (int i = 0; i < elements; ++i) {
            csv << cycle << ',' << i + 1 << ',' << group.new_stress[0][i] << ',' << group.new_stress[1][i] << ','
                << group.new_stress[2][i] << ',' << group.soundsp[i] << '\n';
        }
        // The console shows element 1 only; the CSV has a row for each of the four elements.
        std::printf("      %5d  %12.6g  %12.6g  %12.6g   (%zu trace lines)\n", cycle, group.new_stress[0][0],
                    group.new_stress[1][0], group.soundsp[0], line_count(trace));
        // The new stresses become the start of the next cycle. Without this copy each update would
        // add its increment to the same old stress.
        group.old_stress = group.new_stress;
    }

    // What an engineer sees: the two samples keep their own parameter layouts, and the host
    // hands UPARAM over as the reader left it.
    const double e = law.uparam[3], nu = law.uparam[4];
    // With E = 210000 and nu = 0.3 this is 63000 / (1.3 * 0.4) = 121154 MPa, so a strain of 1e-4
    // adds about 12.115 MPa laterally. A nu of 0.5 would make the divisor zero.
    const double lame = nu * e / ((1 + nu) * (1 - 2 * nu));
    const double strain = group.strain_increment[0][0];
    // Only the figures are computed. The sentences about UPARAM positions are fixed text and must
    // be edited by hand if either sample changes its layout, and the arguments must keep the order
    // of the placeholders.
    std::printf("   These are not steel's stresses. Steel (E = %g MPa, nu = %g) under a uniaxial strain of\n"
                "   %g per cycle gains sig_xx = A11 * %g = %.6g MPa and sig_yy = lambda * %g =\n"
                "   %.6g MPa per cycle (A11 = %.6g MPa, lambda = %.6g MPa), with a sound speed of\n"
                "   sqrt(A11/rho) = %.6g mm/s. The reader LECM29 stores E and nu at UPARAM(4) and (5),\n"
                "   and the stress update SIGEPS29 reads those two positions as its lAME and A11: nu = %g acts\n"
                "   as the axial modulus, E = %g as the lateral one, and the sound speed takes nu for a\n"
                "   modulus too. Both samples are kept as they stand; a law of your own reads back what its\n"
                "   reader stored (README, \"Your own law in five minutes\").\n",
                e, nu, strain, strain, law.arg10 * strain, strain, lame * strain, law.arg10, lame,
                std::sqrt(law.arg10 / group.rho[0]), nu, e);
}

// Here the host makes up the plastic strain itself instead of taking it from a material law, so
// the failure model is exercised alone.
void failure4(const Session& s, RunFolder& run) {
    std::printf("\n2. User failure model 4\n");
    std::string si = "                0.05         1         1\n";
    const std::string root = "failure";
    FailureParameters model = read_failure_model(s, 4, root, si);
    run.trace("ST_LECR model 4", model.printed.trace);
    // Prints three parameters whatever NUPARAM says, so the reader call has to return at least
    // three values.
    std::printf("   ST_LECR read %s: NUPARAM %d, UPARAM = %.8g %.8g %.8g\n   SO listing %s:\n",
                starter_file("SI", root, 4).c_str(), model.nuparam, model.uparam[0], model.uparam[1],
                model.uparam[2], starter_file("SO", root, 4).c_str());
    show_listing(model.printed.listing);

    const int elements = 6, cycles = 16;
    // Cuts or extends the parameters to exactly NUPARAM before the group is built from them; a
    // count of zero or less falls back to the three printed above.
    model.uparam.resize(static_cast<std::size_t>(model.nuparam > 0 ? model.nuparam : 3));
    FailureGroup group(elements, 4, model.uparam);
    std::ofstream csv("failure4.csv");
    csv << "cycle,element,plastic_strain,activity,deletion_flag\n";
    std::printf("   ENG_FLAW model 4 on %d solids whose plastic strain grows at different rates:\n", elements);
    std::printf("      cycle  activity factor of elements 1..%d          deletion flag\n", elements);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // Assigned from the cycle number rather than accumulated. At cycle 16 element 1 stands at
        // 0.032 and element 6 at 0.192.
        for (int i = 0; i < elements; ++i) group.plastic_strain[i] = cycle * 0.002 * (i + 1);
        std::string trace = evaluate_failure(s, 4, group, cycle * 1e-6);
        run.trace("ENG_FLAW model 4 cycle " + std::to_string(cycle), trace);
        s.stop_if_asked("ENG_FLAW model 4", trace);
        std::printf("      %5d ", cycle);
        for (int i = 0; i < elements; ++i) {
            std::printf(" %6.4f", group.activity[i]);
            // The deletion flag is one value for the whole group, so all six rows of a cycle
            // repeat it.
            csv << cycle << ',' << i + 1 << ',' << group.plastic_strain[i] << ',' << group.activity[i] << ','
                << group.delete_flag << '\n';
        }
        std::printf("   %d\n", group.delete_flag);
    }
}

// Initialises three bricks of different shape, then calls the element three times while one face
// moves. The host integrates the node positions itself between calls.
void solid29(const Session& s, RunFolder& run) {
    std::printf("\n3. User solid element 29\n");
    BrickGroup group(3);
    const double c = std::cos(0.5), sn = std::sin(0.5);
    std::array<std::array<double, 3>, 8> cube{}, box{}, skewed{};
    // Corners 0 to 3 go round the bottom face and 4 to 7 lie above them in the same order: corner
    // 2 is (1, 1, 0) and corner 6 is (1, 1, 1).
    for (int k = 0; k < 8; ++k) {
        double bx = (k == 1 || k == 2 || k == 5 || k == 6) ? 1 : 0;
        double by = (k == 2 || k == 3 || k == 6 || k == 7) ? 1 : 0;
        double bz = k >= 4 ? 1 : 0;
        cube[k] = {bx, by, bz};
        // The turn is 0.5 radians about z, followed by a shift of (10, 5, 0). Neither changes the
        // volume, which stays 2 * 3 * 4 = 24.
        box[k] = {10 + c * 2 * bx - sn * 3 * by, 5 + sn * 2 * bx + c * 3 * by, 4 * bz};  // 2 x 3 x 4, turned
        // The far corner (1, 1, 1) lands at (1.3, 1.1, 1.2), so the faces are no longer all
        // parallel.
        skewed[k] = {bx + 0.3 * bz, by + 0.1 * bx * bz, bz * (1 + 0.2 * by)};
    }
    group.set_brick(0, cube);
    group.set_brick(1, box);
    group.set_brick(2, skewed);
    // Filled in before the initialisation call, whose nodal masses are printed below.
    for (int i = 0; i < 3; ++i) group.density[i] = 7.8e-9;  // steel; the bricks measure millimetres
    run.trace("ST_SINIUSR type 29", initialise_bricks(s, 29, "solid", group));
    std::printf("   ST_SINIUSR type 29: IMAT %d\n", group.imat);
    const char* names[3] = {"unit cube", "2x3x4 box, turned", "skewed brick"};
    for (int i = 0; i < 3; ++i)
        std::printf("      %-18s volume %9.6f mm^3  nodal mass %10.4g t  inertia of node 1 %10.4g\n", names[i],
                    group.volume[i], group.mass[0][i], group.inertia[0][i]);

    // These are the corners with bx = 1 above. The velocity is along global x, also for the turned
    // box: the cube gains 0.001 mm^3 per cycle, the box 12 * cos(0.5) * 0.001, about 0.0105.
    for (int i = 0; i < 3; ++i)
        for (int k : {1, 2, 5, 6}) group.vx[k][i] = 1.0;  // the +x face moves
    std::ofstream csv("solid29.csv");
    csv << "cycle,element,volume\n";
    std::printf("   ENG_SUSER type 29, 3 cycles, the +x face of each brick moving at 1 mm/s:\n");
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Unlike the two loops above, time starts at 0 here, the beginning of the step.
        double time = cycle * 0.001;
        // The service's list of lines grows over the whole session, so the size before the call is
        // subtracted to count this call's lines.
        std::size_t relayed = Services::instance().lines().size();
        std::string trace = compute_bricks(s, 29, group, time, 0.001);
        run.trace("ENG_SUSER type 29 at time " + std::to_string(time), trace);
        s.stop_if_asked("ENG_SUSER type 29", trace);
        std::printf("      time %.3f: volumes %.6f %.6f %.6f, %zu trace lines, %zu lines relayed\n", time,
                    group.volume[0], group.volume[1], group.volume[2], line_count(trace),
                    Services::instance().lines().size() - relayed);
        // Written before the nodes move, so a row belongs to the positions the call was given.
        for (int i = 0; i < 3; ++i) csv << cycle + 1 << ',' << i + 1 << ',' << group.volume[i] << '\n';
        // The engine moves the nodes with their velocities between cycles.
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < 3; ++i) group.x[k][i] += group.vx[k][i] * 0.001;
    }
}

void property29(const Session& s, RunFolder& run) {
    std::printf("\n4. User property 29\n");
    const std::string root = "property";
    Printed printed;
    // The SI text is empty; the return value is the argument the routine set, and the printed
    // output comes back through the last parameter.
    int set = read_property(s, 29, root, "", printed);
    run.trace("ST_LECG type 29", printed.trace);
    std::printf("   ST_LECG type 29 set its argument to %d; SO listing %s:\n", set,
                starter_file("SO", root, 29).c_str());
    show_listing(printed.listing);
}

void empty_slot(const Session& s, RunFolder& run) {
    // Law 30's slot, or 31's when the library's user routines fill 30.
    std::vector<std::string> filled = user_filled_slots(s.library().path()).value_or(std::vector<std::string>{});
    // When the slots cannot be determined the list is empty, so no slot counts as filled and law
    // 30 is chosen.
    auto is_filled = [&](const char* slot) { return std::find(filled.begin(), filled.end(), slot) != filled.end(); };
    // With SIGEPS30 filled the choice is 31; with both filled it is 0 and nothing is called.
    const int law = !is_filled("SIGEPS30") ? 30 : !is_filled("SIGEPS31") ? 31 : 0;
    if (law == 0) {
        std::printf("\n5. An empty slot: none to show, the user routines fill SIGEPS30 and SIGEPS31\n");
        return;
    }
    std::printf("\n5. An empty slot: ENG_SIGEPS with law %d\n", law);
    // No reader runs for this law, so five zeros stand in for its parameters.
    std::vector<double> uparam(5, 0.0);
    SolidLawGroup group(1);
    // There is deliberately no stop_if_asked after this call: it would end the process before
    // relayed.log and the closing summary are written.
    std::string trace = update_stresses(s, law, uparam, group, 0, 1e-6);
    run.trace("ENG_SIGEPS law " + std::to_string(law), trace);
    for (const std::string& line : split_lines(trace)) std::printf("      | %s\n", line.c_str());
    // The last recorded code is this call's, as a stop in the checked calls above would already
    // have ended the run.
    auto stops = Services::instance().stop_codes();
    std::printf("   host_stop was called with code %d: a real engine would end the run here.\n",
                stops.empty() ? 0 : stops.back());
}

}  // namespace

int run_demo(const Session& s, const DemoOptions& options) {
    std::filesystem::create_directories(options.run_dir);
    // Resolved before the directory changes; afterwards a relative "run" would resolve to run/run.
    std::filesystem::path folder = std::filesystem::absolute(options.run_dir);
    std::filesystem::current_path(folder);
    std::printf("zelhost demo\n   library        %s\n   identity code  %d\n", s.library().path().c_str(),
                s.identity_code());
    std::printf("   units          mm, t (tonne), s, and MPa = N/mm^2: a density of 7.8e-9 t/mm^3 is steel's,\n"
                "                  speeds are in mm/s, masses in t\n");
    // From here on, relative file names land in the run folder.
    RunFolder run;
    law29(s, run);
    failure4(s, run);
    solid29(s, run);
    property29(s, run);
    empty_slot(s, run);

    // Written once at the end from everything the service collected, so a run that stops early
    // leaves no relayed.log.
    std::ofstream relayed("relayed.log");
    for (const RelayedLine& line : Services::instance().lines()) relayed << line.text << '\n';
    std::printf("\nRun folder %s:\n   SI/SO files, trace.log (the library's standard output), relayed.log (lines "
                "relayed through host_write_line), law29.csv, failure4.csv, solid29.csv\n",
                folder.string().c_str());
    return 0;
}

}  // namespace zelhost
