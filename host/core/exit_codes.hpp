// The exit codes of zelhost, one list for every subcommand (host_stop ends a run with the
// code the library gave instead).
#pragma once

namespace zelhost {

enum Exit : int {
    exit_passed = 0,
    exit_library_failed = 1,  // the library could not be loaded, has another identity code or lacks an export
    exit_check_failed = 3,    // a check of a test file failed
    exit_non_finite = 4,      // a law returned NaN or an infinity
    exit_no_convergence = 5,  // Newton failed down to the minimum substep
    exit_crash = 6,           // the law crashed (segfault, bus error, FP trap, illegal instruction, abort)
    exit_outside_blocks = 7,  // a routine wrote outside the blocks it was handed
    exit_reader_failed = 8,   // a reader listed an error, set NUPARAM above MAXUPARAM or wrote outside its arrays
    exit_inverted = 9,        // the imposed motion inverted an element
    exit_process_ended = 10,  // a routine ended the process: STOP, ERROR STOP, a Fortran runtime error, exit()
    exit_output_failed = 11,  // an output file (CSV, plot, trace, JUnit) could not be written whole
    exit_usage = 64,          // bad options, test file, reference or loading
};

}  // namespace zelhost
