// The C++ twins of the Fortran engine routines in engine_routines.f90, for the byte for
// byte comparison.
#include <string>
#include <string_view>

#include "zeluser/io.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" void RUSER30(ZELUSER_FAMILY_RUSER) {
    zeluser::write_record(*unit, "RUSER30 spring");
    zeluser::write_record(*unit, "");
    zeluser::ListRecord(*unit) << "force" << 1.5 << *unit;
    zeluser::FormattedWrite(*unit).a("unit").i(*unit, 7);
    // The record is 600 characters long with yz at positions 499 and 500, so a cut at 500 shows as
    // a line that ends in yz and has no w.
    zeluser::write_record(*unit, std::string(498, 'x') + "yz" + std::string(100, 'w'));
    zeluser::ListRecord(zeluser::standard_output_unit) << "RUSER30 on unit" << *unit;
}

extern "C" void USER_SENS1(ZELUSER_FAMILY_USER_SENS) {
    zeluser::ListRecord(6) << "USER_SENS1" << 0.1 << -2.5e-20 << 12345;
    zeluser::FormattedWrite(6).a("sensor ").i(7, 4, 3);
}

extern "C" void SUSER30(ZELUSER_FAMILY_SUSER) {
    int t = host_thread_index();
    zeluser::FormattedWrite(*unit).a("SUSER30 thread").i(t, 5);
    std::string text = "SUSER30 direct";
    std::string number = std::to_string(t);
    // Right-aligns the number in five columns by hand: t = 12 gives three blanks and 12, which
    // makes the text 19 characters long.
    text += std::string(5 - number.size(), ' ') + number;
    char line[500];
    std::string padded = text + std::string(500 - text.size(), ' ');
    // copy adds no terminating null; the buffer is filled with blanks up to 500, and length tells
    // how much of it is text.
    padded.copy(line, 500);
    int length = static_cast<int>(text.size());
    host_write_line(line, &length, 500);
    zeluser::ListRecord(6) << "SUSER30 before stop" << t;
    int code = 3;
    host_stop(&code);
    zeluser::ListRecord(6) << "SUSER30 after stop";
}

extern "C" void USERWI(ZELUSER_FAMILY_USERWI) {
    std::string_view first, second;
    zeluser::read_record(*in_unit, first);
    // first is a view that owns no characters, so its text is copied before the next read; a
    // record shorter than 40 is taken whole.
    std::string a(first.substr(0, 40));
    zeluser::read_record(*in_unit, second);
    std::string b(second.substr(0, 40));
    // For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    zeluser::write_record(*scratch_unit, trimmed("first  " + a + std::string(40 - a.size(), ' ')));
    zeluser::write_record(*scratch_unit, trimmed("second " + b + std::string(40 - b.size(), ' ')));
    zeluser::ListRecord(*scratch_unit) << "window" << 1152921504606846976.0 << *in_unit << *scratch_unit;
    zeluser::ListRecord(6) << "USERWI read" << static_cast<int>(trimmed(a).size() + trimmed(b).size());
}

extern "C" void USER_SENS2(ZELUSER_FAMILY_USER_SENS) {
    zeluser::ListRecord(6) << "USER_SENS2 before";
    int nel = 0;
    // One element stands in for every array argument, with nel passed as zero.
    double d[1] = {0};
    SIGEPS31(&nel, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d,
             d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d);
    zeluser::ListRecord(6) << "USER_SENS2 after";
}
