// User routines of the probe build for springs, properties, the user window and interface
// failure. Each lists the integers its arguments point to, so a test sees which argument
// went where, negates its first and last handed-on integer, so a test sees the very
// addresses came through, and writes a few lines that show how the relay treats them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

namespace {

void list_integers(int unit, const char* name, std::initializer_list<const void*> args) {
    zeluser::ListRecord record(unit);
    record << name;
    for (const void* p : args) record << *static_cast<const std::int32_t*>(p);
}

void negate(void* p) {
    auto* value = static_cast<std::int32_t*>(p);
    *value = -*value;
}

// Copies every remaining record of `from` to `to`, each behind "> ".
void echo(int from, int to) {
    std::string_view record;
    while (zeluser::read_record(from, record)) zeluser::FormattedWrite(to).a("> ").a(record);
}

}  // namespace

// Lists its arguments, then an empty line, a line of 600 characters and one with
// trailing blanks.
extern "C" void RUSER30(ZELUSER_FAMILY_RUSER) {
    list_integers(*unit, "RUSER30",
                  {a1, unit, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21,
                   a22, a23, a24, a25, a26, a27, a28});
    zeluser::write_record(*unit, "");
    zeluser::write_record(*unit, std::string(499, 'x') + "y" + std::string(100, 'z'));
    zeluser::write_record(*unit, "END   ");
    negate(a1);
    negate(a28);
}

// Echoes the window input file, lists its arguments, then an empty line and a line of
// 600 characters whose first 500 end in blanks. A record "MANY n" of the input file adds
// n lines of 600 characters, enough to push the scratch unit out of memory.
extern "C" void USERWI(ZELUSER_FAMILY_USERWI) {
    std::string_view record;
    long many = 0;
    while (zeluser::read_record(*in_unit, record)) {
        if (record.substr(0, 5) == "MANY ") many = std::stol(std::string(record.substr(5)));
        zeluser::FormattedWrite(*scratch_unit).a("> ").a(record);
    }
    list_integers(*scratch_unit, "USERWI",
                  {in_unit, scratch_unit, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18,
                   a19, a20, a21, a22, a23, a24, a25, a26});
    zeluser::write_record(*scratch_unit, "");
    zeluser::write_record(*scratch_unit, "abc" + std::string(497, ' ') + std::string(100, 'q'));
    const std::string long_line(600, 'm');
    for (long k = 0; k < many; ++k) zeluser::write_record(*scratch_unit, long_line);
    negate(a3);
    negate(a26);
}

// Lists its arguments and the interface failure buffer, then adds 100 to the buffer's
// integer.
extern "C" void USERINT5(ZELUSER_FAMILY_USERINT) {
    list_integers(*unit, "USERINT5", {a1, a2, unit, a4, a5, a6});
    zeluser::ListRecord record(*unit);
    record << "BUFFER" << buffer->integer;
    for (double v : buffer->values) record << v;
    buffer->integer += 100;
    negate(a1);
    negate(a6);
}

// Lists its arguments in the SO file.
extern "C" void RINIUSR9(ZELUSER_FAMILY_RINI) {
    list_integers(*so_unit, "RINIUSR9", {a1, so_unit, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13});
    negate(a1);
    negate(a13);
}

// Echoes the SI file into the SO file and lists its arguments there.
extern "C" void LECGUSER9(ZELUSER_FAMILY_LECG) {
    echo(*si_unit, *so_unit);
    list_integers(*so_unit, "LECGUSER9", {si_unit, so_unit, a3, a4});
    negate(a3);
    negate(a4);
}

// Echoes the SI file into the SO file and lists its arguments there.
extern "C" void USERWIS(ZELUSER_FAMILY_USERWIS) {
    echo(*si_unit, *so_unit);
    list_integers(*so_unit, "USERWIS", {si_unit, so_unit, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13});
    negate(a3);
    negate(a13);
}
