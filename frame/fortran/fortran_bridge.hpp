// Slots filled by routines written in Fortran. Such a routine reads and writes its units
// through the Fortran runtime, not through the library's unit table, so each of these
// slots gets a bridge in the library's build: it connects the units the slot is handed
// in the runtime too (the same SI/SO files, a scratch unit of the same number), calls the
// routine, and afterwards moves the scratch lines into the library's unit, where the
// relay finds them, and disconnects. Standard output: the library's held output goes out
// before the routine runs; once the routine has written to the runtime's unit 6, unit 6
// goes out before any host service and after the routine, so lines keep their order.
// What the routine wrote where, the bridge learns from the runtime's statements on their
// way in (frame/fortran/fortran_statements.def): a routine that writes nothing costs the runtime
// nothing.
//
// The build finds the Fortran slots in the objects' symbol tables (cmake/zeluser_fortran.cmake)
// and generates one line per slot:
//   ZELUSER_FORTRAN_SLOT(family, SLOT, routine)  SLOT is the bridge, routine the Fortran one
//                                                (slot_ for a routine without BIND(C));
//   ZELUSER_FORTRAN_WRAPPED(family, SLOT)         for a routine with BIND(C, NAME='SLOT'),
//                                                which the linker's --wrap puts behind the
//                                                bridge __wrap_SLOT;
//   ZELUSER_FORTRAN_CALLS(family, SLOT, slot_)    for a slot that Fortran routines call under
//                                                its Fortran name and that holds a C++
//                                                routine: slot_ passes the call on to SLOT.
#pragma once
#include "frame/io/output.hpp"
#include "zeluser/slots.hpp"

namespace zeluser::fortran {

// The units a family's routines are handed, by position.
enum class Units { none, starter, starter_listing, scratch, window };

// Connects a slot's units in the Fortran runtime for the lifetime of the object (the
// outermost bridge of a thread only, so a Fortran routine calling another keeps its units).
class CallScope {
public:
    CallScope(const char* slot, Units units, int* first = nullptr, int* second = nullptr) noexcept;
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    const char* slot_;
    Units units_;
    int first_ = 0;
    int second_ = 0;
    bool outermost_;
};

// Before a call of a routine whose family connects no unit (a law, a failure model, a
// sensor), when the thread holds output: it goes out first. What the routine writes to unit 6 goes
// out before the library's next line, before any host service and when the entry point
// returns, so the bridge needs nothing after the call and jumps to the routine: its
// arguments are not copied a second time.
void write_out_before_routine() noexcept;
inline bool holds_output() noexcept {
#ifdef _WIN32
    return true;  // thread locals need a call here anyway; the exit handler is set there too
#else
    return (io::held_output.size | static_cast<std::size_t>(io::held_output.foreign_pending)) != 0;
#endif
}

// Marks a call from a Fortran routine to a slot of the library's own: what the runtime
// holds for unit 6 goes out before the slot runs, what the library holds after it. The
// units the routine and the slot share have one position: the slot reads and lists on
// from where the routine stopped, and the routine from where the slot stopped; the lines
// the routine wrote on its scratch unit come before the slot's.
class CppCallScope {
public:
    explicit CppCallScope(Units units = Units::none, int* first = nullptr, int* second = nullptr) noexcept;
    ~CppCallScope();
    CppCallScope(const CppCallScope&) = delete;
    CppCallScope& operator=(const CppCallScope&) = delete;

private:
    struct Shared {
        int unit;
        bool reading;
        long long offset;  // where the slot started
    };
    Shared shared_[2];
    int shared_count_ = 0;
};

}  // namespace zeluser::fortran

// Argument names of each family's full list (slots.hpp), and where its units are.
#define ZELUSER_FN_(list) ZELUSER_NAMES(list)
#define ZELUSER_FORTRAN_NAMES_LECM si_unit, so_unit, ZELUSER_FN_(ZELUSER_ARGS_LECM_TAIL)
#define ZELUSER_FORTRAN_NAMES_LECMUSER si_unit, so_unit, ZELUSER_FN_(ZELUSER_ARGS_LECMUSER_TAIL), buffer
#define ZELUSER_FORTRAN_NAMES_LECR si_unit, so_unit, ZELUSER_FN_(ZELUSER_ARGS_LECR_TAIL)
#define ZELUSER_FORTRAN_NAMES_SINI ZELUSER_FN_(ZELUSER_ARGS_SINI_HEAD), so_unit, ZELUSER_FN_(ZELUSER_ARGS_SINI_TAIL)
#define ZELUSER_FORTRAN_NAMES_RINI ZELUSER_FN_(ZELUSER_ARGS_RINI_HEAD), so_unit, ZELUSER_FN_(ZELUSER_ARGS_RINI_TAIL)
#define ZELUSER_FORTRAN_NAMES_LECG si_unit, so_unit, ZELUSER_FN_(ZELUSER_ARGS_LECG_TAIL)
#define ZELUSER_FORTRAN_NAMES_LECSEN si_unit, so_unit
#define ZELUSER_FORTRAN_NAMES_USERWIS si_unit, so_unit, ZELUSER_FN_(ZELUSER_ARGS_USERWIS_TAIL)
#define ZELUSER_FORTRAN_NAMES_USERWIS_INI si_unit, so_unit, ZELUSER_FN_(ZELUSER_ARGS_USERWIS_INI_TAIL)
#define ZELUSER_FORTRAN_NAMES_SIGEPS ZELUSER_FN_(ZELUSER_ARGS_SIGEPS)
#define ZELUSER_FORTRAN_NAMES_SIGEPSC ZELUSER_FN_(ZELUSER_ARGS_SIGEPSC)
#define ZELUSER_FORTRAN_NAMES_LUSER \
    ZELUSER_FN_(ZELUSER_ARGS_LUSER_HEAD), ZELUSER_FN_(ZELUSER_ARGS_LUSER_TAIL), record
#define ZELUSER_FORTRAN_NAMES_LUSER_SCRATCH                                                   \
    ZELUSER_FN_(ZELUSER_ARGS_LUSER_HEAD), ZELUSER_FN_(ZELUSER_ARGS_LUSER_SCRATCH_MID), scratch, \
        ZELUSER_FN_(ZELUSER_ARGS_LUSER_SCRATCH_END)
#define ZELUSER_FORTRAN_NAMES_LUSERC \
    ZELUSER_FN_(ZELUSER_ARGS_LUSERC_HEAD), ZELUSER_FN_(ZELUSER_ARGS_LUSERC_TAIL), record
#define ZELUSER_FORTRAN_NAMES_FLAW ZELUSER_FN_(ZELUSER_ARGS_FLAW)
#define ZELUSER_FORTRAN_NAMES_FLAWC ZELUSER_FN_(ZELUSER_ARGS_FLAWC)
#define ZELUSER_FORTRAN_NAMES_SUSER ZELUSER_FN_(ZELUSER_ARGS_SUSER_HEAD), unit, ZELUSER_FN_(ZELUSER_ARGS_SUSER_TAIL)
#define ZELUSER_FORTRAN_NAMES_RUSER ZELUSER_FN_(ZELUSER_ARGS_RUSER_HEAD), unit, ZELUSER_FN_(ZELUSER_ARGS_RUSER_TAIL)
#define ZELUSER_FORTRAN_NAMES_USERINT \
    ZELUSER_FN_(ZELUSER_ARGS_USERINT_HEAD), unit, ZELUSER_FN_(ZELUSER_ARGS_USERINT_TAIL), buffer
#define ZELUSER_FORTRAN_NAMES_USERWI in_unit, scratch_unit, ZELUSER_FN_(ZELUSER_ARGS_USERWI_TAIL)
#define ZELUSER_FORTRAN_NAMES_USER_SENS ZELUSER_FN_(ZELUSER_ARGS_USER_SENS)

#define ZELUSER_FORTRAN_UNITS_LECM starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_LECMUSER starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_LECR starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_LECG starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_LECSEN starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_USERWIS starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_USERWIS_INI starter, si_unit, so_unit
#define ZELUSER_FORTRAN_UNITS_SINI starter_listing, so_unit
#define ZELUSER_FORTRAN_UNITS_RINI starter_listing, so_unit
#define ZELUSER_FORTRAN_UNITS_SUSER scratch, unit
#define ZELUSER_FORTRAN_UNITS_RUSER scratch, unit
#define ZELUSER_FORTRAN_UNITS_USERINT scratch, unit
#define ZELUSER_FORTRAN_UNITS_USERWI window, in_unit, scratch_unit
#define ZELUSER_FORTRAN_UNITS_SIGEPS none
#define ZELUSER_FORTRAN_UNITS_SIGEPSC none
#define ZELUSER_FORTRAN_UNITS_LUSER none
#define ZELUSER_FORTRAN_UNITS_LUSER_SCRATCH none
#define ZELUSER_FORTRAN_UNITS_LUSERC none
#define ZELUSER_FORTRAN_UNITS_FLAW none
#define ZELUSER_FORTRAN_UNITS_FLAWC none
#define ZELUSER_FORTRAN_UNITS_USER_SENS none

#define ZELUSER_FORTRAN_SCOPE_(slot, units, ...) \
    ::zeluser::fortran::CallScope scope(#slot, ::zeluser::fortran::Units::units __VA_OPT__(, ) __VA_ARGS__)
#define ZELUSER_FORTRAN_SCOPE_X_(slot, ...) ZELUSER_FORTRAN_SCOPE_(slot, __VA_ARGS__)

#define ZELUSER_FORTRAN_FIRST_(first, ...) first
#define ZELUSER_FORTRAN_FIRST_X_(...) ZELUSER_FORTRAN_FIRST_(__VA_ARGS__)
// A routine of a family that connects no unit is jumped to, its arguments passed on as
// they came, after a test of whether the thread holds output; when it does, a second
// bridge writes it out first and calls the routine. On x86-64 ELF the jumping bridge is
// four instructions of assembler, as the service thunks are (frame/link/service_thunks.S): in
// C++ the compiler copies the 48 arguments on the stack to where they already are. The
// other families' routines run inside a CallScope.
#if defined(__ELF__)
#define ZELUSER_FORTRAN_HIDDEN_ __attribute__((visibility("hidden")))
#else
#define ZELUSER_FORTRAN_HIDDEN_
#endif
#define ZELUSER_FORTRAN_HOLDING_(family, bridge, routine)                                 \
    extern "C" [[gnu::cold, gnu::noinline]] ZELUSER_FORTRAN_HIDDEN_ void                  \
    zeluser_holding_##bridge(ZELUSER_FAMILY_##family) {                                   \
        ::zeluser::fortran::write_out_before_routine();                                   \
        routine(ZELUSER_FORTRAN_NAMES_##family);                                          \
    }
#if defined(__ELF__) && defined(__x86_64__)
#define ZELUSER_FORTRAN_PLAIN_BRIDGE_(family, slot, bridge, routine)                            \
    ZELUSER_FORTRAN_HOLDING_(family, bridge, routine)                                     \
    asm(".text\n.p2align 4\n.globl " #bridge "\n.hidden " #bridge "\n.type " #bridge     \
        ", @function\n" #bridge ":\n.cfi_startproc\n"                                    \
        "movq zeluser_held_output@gottpoff(%rip), %r10\n"                                 \
        "cmpq $0, %fs:8(%r10)\njne 1f\n"                                                  \
        "cmpl $0, %fs:28(%r10)\njne 1f\n"                                                 \
        "jmp " #routine "@PLT\n"                                                         \
        "1: jmp zeluser_holding_" #bridge "\n"                                           \
        ".cfi_endproc\n.size " #bridge ", .-" #bridge "\n");
#else
#define ZELUSER_FORTRAN_PLAIN_BRIDGE_(family, slot, bridge, routine)                            \
    ZELUSER_FORTRAN_HOLDING_(family, bridge, routine)                                     \
    extern "C" void bridge(ZELUSER_FAMILY_##family) {                                     \
        if (::zeluser::fortran::holds_output()) [[unlikely]]                              \
            return zeluser_holding_##bridge(ZELUSER_FORTRAN_NAMES_##family);              \
        return routine(ZELUSER_FORTRAN_NAMES_##family);                                   \
    }
#endif
#define ZELUSER_FORTRAN_SCOPED_BRIDGE_(family, slot, bridge, routine)  \
    extern "C" void bridge(ZELUSER_FAMILY_##family) {                 \
        ZELUSER_FORTRAN_SCOPE_X_(slot, ZELUSER_FORTRAN_UNITS_##family); \
        routine(ZELUSER_FORTRAN_NAMES_##family);                       \
    }
#define ZELUSER_FORTRAN_KIND_none PLAIN
#define ZELUSER_FORTRAN_KIND_starter SCOPED
#define ZELUSER_FORTRAN_KIND_starter_listing SCOPED
#define ZELUSER_FORTRAN_KIND_scratch SCOPED
#define ZELUSER_FORTRAN_KIND_window SCOPED
#define ZELUSER_FORTRAN_PICK_(kind) ZELUSER_FORTRAN_PICK2_(kind)
#define ZELUSER_FORTRAN_PICK2_(kind) ZELUSER_FORTRAN_PICK3_(ZELUSER_FORTRAN_KIND_##kind)
#define ZELUSER_FORTRAN_PICK3_(kind) ZELUSER_FORTRAN_PICK4_(kind)
#define ZELUSER_FORTRAN_PICK4_(kind) ZELUSER_FORTRAN_##kind##_BRIDGE_
#define ZELUSER_FORTRAN_BRIDGE_(family, slot, bridge, routine) \
    extern "C" void routine(ZELUSER_FAMILY_##family);         \
    ZELUSER_FORTRAN_PICK_(ZELUSER_FORTRAN_FIRST_X_(ZELUSER_FORTRAN_UNITS_##family))(family, slot, bridge, routine)

#define ZELUSER_FORTRAN_SLOT(family, slot, routine) ZELUSER_FORTRAN_BRIDGE_(family, slot, slot, routine)
#define ZELUSER_FORTRAN_WRAPPED(family, slot) \
    ZELUSER_FORTRAN_BRIDGE_(family, slot, __wrap_##slot, __real_##slot)
#define ZELUSER_FORTRAN_CPP_SCOPE_(units, ...) \
    ::zeluser::fortran::CppCallScope scope(::zeluser::fortran::Units::units __VA_OPT__(, ) __VA_ARGS__)
#define ZELUSER_FORTRAN_CPP_SCOPE_X_(...) ZELUSER_FORTRAN_CPP_SCOPE_(__VA_ARGS__)
#define ZELUSER_FORTRAN_CALLS(family, slot, name)                   \
    extern "C" void name(ZELUSER_FAMILY_##family) {                 \
        ZELUSER_FORTRAN_CPP_SCOPE_X_(ZELUSER_FORTRAN_UNITS_##family); \
        slot(ZELUSER_FORTRAN_NAMES_##family);                       \
    }
