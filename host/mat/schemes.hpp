// What the schemes of driving.hpp share, and the makers make_scheme chooses from.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mat/driving.hpp"

namespace zelhost::mat {

// The step a scheme last ended and its time: the first two columns of its rows.
struct StepMark {
    int number = 0;
    double time = 0;
    void end(int step, double at) {
        number = step;
        time = at;
    }
    void start_row(std::vector<double>& values) const {
        values.push_back(number);
        values.push_back(time);
    }
};

std::unique_ptr<Scheme> make_law_scheme(const RunSetup& setup);
std::unique_ptr<Scheme> make_failure_scheme(const RunSetup& setup);
// The columns of a failure model alone: step, time, the stresses after each call, then
// the model's (FailurePoint::columns).
std::vector<std::string> failure_columns(const RunSetup& setup);

std::unique_ptr<Scheme> make_spring_scheme(const RunSetup& setup);
// The columns of a spring: step, time, the imposed motion, forces and moments, the
// stiffness the routine returned, the work of the forces.
std::vector<std::string> spring_columns();
// The names of a spring's motion inputs, u_x u_y u_z r_x r_y r_z, and of the forces and
// moments a loading may impose instead, f_x f_y f_z m_x m_y m_z (also its columns).
extern const char* const spring_motion_names[6];
extern const char* const spring_force_names[6];

std::unique_ptr<Scheme> make_element_scheme(const RunSetup& setup);
// step, time, the element's volume, the host's own of the positions the element was
// handed, the smallest corner Jacobian there, the element's stresses, force sums and
// works, the masses, the element's time step, the host's length and (with the law's wave
// speed given) the time step's bound.
std::vector<std::string> element_columns(const RunSetup& setup);
// The largest face area of a brick (each face's: half its diagonals' cross product).
double largest_face_area(const Nodes& x);
// The exact volume of a trilinear brick; the smallest Jacobian determinant at a corner,
// times 8 (1 on a unit cube), and its node (0..7).
double element_volume(const Nodes& x);
double smallest_corner_jacobian(const Nodes& x, int& node);

// A family whose arguments the test file's map names (argument_map.hpp).
std::unique_ptr<Scheme> make_mapped_scheme(const RunSetup& setup);

// A number in messages: %.6g.
std::string number_text(double v);
// A reader's problems as the failure of the run, or none.
Failure reader_failure(const ReaderResult& read);

}  // namespace zelhost::mat
