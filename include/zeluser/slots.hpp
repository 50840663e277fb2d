// Prototypes of every user routine slot, made from slot_list.def and arg_lists.hpp.
// A user fills a slot by defining a routine of the slot's name with exactly this argument
// list (extern "C"); the compiler checks it against the declaration here. All arguments
// are by reference; nothing is returned.
#pragma once
#include "zeluser/arg_lists.hpp"
#include "zeluser/records.hpp"

// The full argument list of each slot family, as the slot routine receives it.
#define ZELUSER_FAMILY_LECM int *si_unit, int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_LECM_TAIL)
#define ZELUSER_FAMILY_LECMUSER \
    int *si_unit, int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_LECMUSER_TAIL), StarterUserBuffer *buffer
#define ZELUSER_FAMILY_LECR int *si_unit, int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_LECR_TAIL)
#define ZELUSER_FAMILY_SINI \
    ZELUSER_PARAMS(ZELUSER_ARGS_SINI_HEAD), int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_SINI_TAIL)
#define ZELUSER_FAMILY_RINI \
    ZELUSER_PARAMS(ZELUSER_ARGS_RINI_HEAD), int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_RINI_TAIL)
#define ZELUSER_FAMILY_LECG int *si_unit, int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_LECG_TAIL)
#define ZELUSER_FAMILY_LECSEN int *si_unit, int *so_unit
#define ZELUSER_FAMILY_USERWIS int *si_unit, int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_USERWIS_TAIL)
#define ZELUSER_FAMILY_USERWIS_INI \
    int *si_unit, int *so_unit, ZELUSER_PARAMS(ZELUSER_ARGS_USERWIS_INI_TAIL)
#define ZELUSER_FAMILY_SIGEPS ZELUSER_PARAMS(ZELUSER_ARGS_SIGEPS)
#define ZELUSER_FAMILY_SIGEPSC ZELUSER_PARAMS(ZELUSER_ARGS_SIGEPSC)
#define ZELUSER_FAMILY_LUSER \
    ZELUSER_PARAMS(ZELUSER_ARGS_LUSER_HEAD), ZELUSER_PARAMS(ZELUSER_ARGS_LUSER_TAIL), LawUserVarSolid *record
#define ZELUSER_FAMILY_LUSER_SCRATCH                                                             \
    ZELUSER_PARAMS(ZELUSER_ARGS_LUSER_HEAD), ZELUSER_PARAMS(ZELUSER_ARGS_LUSER_SCRATCH_MID), \
        double *scratch, ZELUSER_PARAMS(ZELUSER_ARGS_LUSER_SCRATCH_END)
#define ZELUSER_FAMILY_LUSERC \
    ZELUSER_PARAMS(ZELUSER_ARGS_LUSERC_HEAD), ZELUSER_PARAMS(ZELUSER_ARGS_LUSERC_TAIL), LawUserVarShell *record
#define ZELUSER_FAMILY_FLAW ZELUSER_PARAMS(ZELUSER_ARGS_FLAW)
#define ZELUSER_FAMILY_FLAWC ZELUSER_PARAMS(ZELUSER_ARGS_FLAWC)
#define ZELUSER_FAMILY_SUSER \
    ZELUSER_PARAMS(ZELUSER_ARGS_SUSER_HEAD), int *unit, ZELUSER_PARAMS(ZELUSER_ARGS_SUSER_TAIL)
#define ZELUSER_FAMILY_RUSER \
    ZELUSER_PARAMS(ZELUSER_ARGS_RUSER_HEAD), int *unit, ZELUSER_PARAMS(ZELUSER_ARGS_RUSER_TAIL)
#define ZELUSER_FAMILY_USERINT                                                       \
    ZELUSER_PARAMS(ZELUSER_ARGS_USERINT_HEAD), int *unit, ZELUSER_PARAMS(ZELUSER_ARGS_USERINT_TAIL), \
        InterfaceFailureBuffer *buffer
#define ZELUSER_FAMILY_USERWI int *in_unit, int *scratch_unit, ZELUSER_PARAMS(ZELUSER_ARGS_USERWI_TAIL)
#define ZELUSER_FAMILY_USER_SENS ZELUSER_PARAMS(ZELUSER_ARGS_USER_SENS)

extern "C" {
#define ZELUSER_SLOT(family, name) void name(ZELUSER_FAMILY_##family);
#include "zeluser/slot_list.def"
}

// Argument names of the families whose slots can forward to another slot.
#define ZELUSER_FORWARD_NAMES_RINI \
    ZELUSER_NAMES(ZELUSER_ARGS_RINI_HEAD), so_unit, ZELUSER_NAMES(ZELUSER_ARGS_RINI_TAIL)
#define ZELUSER_FORWARD_NAMES_LECG si_unit, so_unit, ZELUSER_NAMES(ZELUSER_ARGS_LECG_TAIL)
