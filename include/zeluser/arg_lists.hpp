// Argument lists of the user routine slot families, written once.
// Each list is a macro taking two macros: F(type, name) for its first argument and
// N(type, name) for every further one, so that the same list yields parameter
// declarations and argument names (ZELUSER_PARAMS / ZELUSER_NAMES below).
// Names are those of the slot routine: aK is the routine's argument K where its
// meaning is agreed between host and user routine only.
// Generated once by a throwaway script; edit by hand from now on.
#pragma once

// The first argument is printed without a comma and each further one brings its own in front, so a
// list needs no separators. ZELUSER_PARAMS of the LECG tail gives "int* a3 , void* a4".
#define ZELUSER_P1_(type, name) type name
#define ZELUSER_PN_(type, name) , type name
// The same comma rule with the type dropped: ZELUSER_NAMES of the LECG tail gives "a3 , a4". Since
// declaration and call come from one list, their order and count cannot drift apart.
#define ZELUSER_N1_(type, name) name
#define ZELUSER_NN_(type, name) , name
// Parameter declarations and argument names of one argument list of arg_lists.hpp.
#define ZELUSER_PARAMS(list) list(ZELUSER_P1_, ZELUSER_PN_)
// The list is passed by its bare name and gets its two macros here, so whatever has the form
// list(F, N) fits, even a list that is empty.
#define ZELUSER_NAMES(list) list(ZELUSER_N1_, ZELUSER_NN_)

// Begins at slot argument 3: a6 is the fourth name here, so two arguments precede this tail in the
// slot routine. In ST_LECM three file arguments precede it, which puts a6 in place 7, the index
// read_law uses for arg6.
#define ZELUSER_ARGS_LECM_TAIL(F, N) \
    F(double*, uparam) N(int*, maxuparam) N(int*, nuparam) N(int*, a6) N(void*, a7) N(void*, a8) \
    N(int*, a9) N(double*, a10)

// Covers the same places as the LECM tail, 3 to 10, but without types, so the compiler cannot
// notice two arguments that were swapped.
#define ZELUSER_ARGS_LECMUSER_TAIL(F, N) \
    F(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) \
    N(void*, a10)

// Argument 4 is an untyped pointer here and the integer maxuparam in the LECM tail, so the two
// tails cannot stand in for each other although both have eight names.
#define ZELUSER_ARGS_LECR_TAIL(F, N) \
    F(double*, uparam) N(void*, a4) N(int*, nuparam) N(int*, a6) N(void*, a7) N(void*, a8) \
    N(int*, a9) N(void*, a10)

// Slot arguments 1 and 2. The tail goes on at 4, so the slot routine has one more argument between
// the two lists.
#define ZELUSER_ARGS_SINI_HEAD(F, N) \
    F(int*, nel) N(void*, a2)

// Slot arguments 4 to 104. Nodes run together per quantity: x is 13 to 20, y 21 to 28, z 29 to 36,
// mass 85 to 92, inertia 93 to 100. In ST_SINIUSR each stands two places later, so mass1 is
// argument 87, the index initialise_bricks starts from. Adding or dropping a name moves all later
// ones and breaks those indices.
#define ZELUSER_ARGS_SINI_TAIL(F, N) \
    F(int*, id) N(int*, imat) N(void*, a6) N(void*, a7) N(double*, volume) N(void*, a9) \
    N(void*, a10) N(double*, rho) N(void*, a12) N(double*, x1) N(double*, x2) N(double*, x3) \
    N(double*, x4) N(double*, x5) N(double*, x6) N(double*, x7) N(double*, x8) N(double*, y1) \
    N(double*, y2) N(double*, y3) N(double*, y4) N(double*, y5) N(double*, y6) N(double*, y7) \
    N(double*, y8) N(double*, z1) N(double*, z2) N(double*, z3) N(double*, z4) N(double*, z5) \
    N(double*, z6) N(double*, z7) N(double*, z8) N(void*, a37) N(void*, a38) N(void*, a39) \
    N(void*, a40) N(void*, a41) N(void*, a42) N(void*, a43) N(void*, a44) N(void*, a45) \
    N(void*, a46) N(void*, a47) N(void*, a48) N(void*, a49) N(void*, a50) N(void*, a51) \
    N(void*, a52) N(void*, a53) N(void*, a54) N(void*, a55) N(void*, a56) N(void*, a57) \
    N(void*, a58) N(void*, a59) N(void*, a60) N(void*, a61) N(void*, a62) N(void*, a63) \
    N(void*, a64) N(void*, a65) N(void*, a66) N(void*, a67) N(void*, a68) N(void*, a69) \
    N(void*, a70) N(void*, a71) N(void*, a72) N(void*, a73) N(void*, a74) N(void*, a75) \
    N(void*, a76) N(void*, a77) N(void*, a78) N(void*, a79) N(void*, a80) N(void*, a81) \
    N(void*, a82) N(void*, a83) N(void*, a84) N(double*, mass1) N(double*, mass2) N(double*, mass3) \
    N(double*, mass4) N(double*, mass5) N(double*, mass6) N(double*, mass7) N(double*, mass8) \
    N(double*, inertia1) N(double*, inertia2) N(double*, inertia3) N(double*, inertia4) \
    N(double*, inertia5) N(double*, inertia6) N(double*, inertia7) N(double*, inertia8) \
    N(double*, a101) N(double*, a102) N(double*, a103) N(double*, a104)

// Argument 1 alone; the tail starts at 3, which leaves place 2 open between them.
#define ZELUSER_ARGS_RINI_HEAD(F, N) \
    F(void*, a1)

#define ZELUSER_ARGS_RINI_TAIL(F, N) \
    F(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) \
    N(void*, a10) N(void*, a11) N(void*, a12) N(void*, a13)

// a3 is the integer read_property passes as its fourth argument and returns; it leaves a4
// unassigned.
#define ZELUSER_ARGS_LECG_TAIL(F, N) \
    F(int*, a3) N(void*, a4)

// Arguments 3 to 13. The USERWIS_INI tail below stops at 12, so the two differ in length though
// the names agree.
#define ZELUSER_ARGS_USERWIS_TAIL(F, N) \
    F(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) \
    N(void*, a10) N(void*, a11) N(void*, a12) N(void*, a13)

#define ZELUSER_ARGS_USERWIS_INI_TAIL(F, N) \
    F(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) \
    N(void*, a10) N(void*, a11) N(void*, a12)

// Slot arguments 1 to 54 of a solid law. Tensors are six arrays in the order xx, yy, zz, xy, yz,
// zx: strain increments 21 to 26, old stresses 33 to 38, new stresses 39 to 44. The entry point
// puts the law number in front, so soundsp, 51 here, is argument 52 in update_stresses.
#define ZELUSER_ARGS_SIGEPS(F, N) \
    F(int*, nel) N(void*, a2) N(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) \
    N(void*, a8) N(void*, a9) N(double*, uparam) N(double*, rho0) N(double*, rho) N(void*, a13) \
    N(void*, a14) N(void*, a15) N(void*, a16) N(void*, a17) N(void*, a18) N(void*, a19) \
    N(void*, a20) N(double*, depsxx) N(double*, depsyy) N(double*, depszz) N(double*, depsxy) \
    N(double*, depsyz) N(double*, depszx) N(void*, a27) N(void*, a28) N(void*, a29) N(void*, a30) \
    N(void*, a31) N(void*, a32) N(double*, sigoxx) N(double*, sigoyy) N(double*, sigozz) \
    N(double*, sigoxy) N(double*, sigoyz) N(double*, sigozx) N(double*, signxx) N(double*, signyy) \
    N(double*, signzz) N(double*, signxy) N(double*, signyz) N(double*, signzx) N(void*, a45) \
    N(void*, a46) N(void*, a47) N(void*, a48) N(void*, a49) N(void*, a50) N(double*, soundsp) \
    N(double*, a52) N(void*, a53) N(void*, a54)

// 55 places, one more than SIGEPS, and none has a type or a meaning fixed here; numbers from the
// SIGEPS list must not be carried over.
#define ZELUSER_ARGS_SIGEPSC(F, N) \
    F(void*, a1) N(void*, a2) N(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) \
    N(void*, a8) N(void*, a9) N(void*, a10) N(void*, a11) N(void*, a12) N(void*, a13) N(void*, a14) \
    N(void*, a15) N(void*, a16) N(void*, a17) N(void*, a18) N(void*, a19) N(void*, a20) \
    N(void*, a21) N(void*, a22) N(void*, a23) N(void*, a24) N(void*, a25) N(void*, a26) \
    N(void*, a27) N(void*, a28) N(void*, a29) N(void*, a30) N(void*, a31) N(void*, a32) \
    N(void*, a33) N(void*, a34) N(void*, a35) N(void*, a36) N(void*, a37) N(void*, a38) \
    N(void*, a39) N(void*, a40) N(void*, a41) N(void*, a42) N(void*, a43) N(void*, a44) \
    N(void*, a45) N(void*, a46) N(void*, a47) N(void*, a48) N(void*, a49) N(void*, a50) \
    N(void*, a51) N(void*, a52) N(void*, a53) N(void*, a54) N(void*, a55)

// These three are kept apart from the tail because ENG_SIGEPS99 puts the law number after them, in
// fourth place.
#define ZELUSER_ARGS_LUSER_HEAD(F, N) \
    F(int*, nel) N(void*, a2) N(void*, a3)

// In ENG_SIGEPS99 these stand one place later than their numbers say: a4 is argument 5 and a20 is
// argument 21.
#define ZELUSER_ARGS_LUSER_TAIL(F, N) \
    F(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) N(void*, a10) \
    N(void*, a11) N(void*, a12) N(void*, a13) N(void*, a14) N(void*, a15) N(void*, a16) \
    N(void*, a17) N(void*, a18) N(void*, a19) N(void*, a20)

// With the next list, a form of the LUSER tail cut in two, with place 11 open in between. Both
// forms have seventeen names, but the gap makes this one end at a21 instead of a20.
#define ZELUSER_ARGS_LUSER_SCRATCH_MID(F, N) \
    F(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) N(void*, a10)

// Goes on at 12; whoever joins it to the middle part has to put one argument in between, or each
// name here stands one place too early.
#define ZELUSER_ARGS_LUSER_SCRATCH_END(F, N) \
    F(void*, a12) N(void*, a13) N(void*, a14) N(void*, a15) N(void*, a16) N(void*, a17) \
    N(void*, a18) N(void*, a19) N(void*, a20) N(void*, a21)

// Unlike the LUSER head, the first argument has no type or name of its own here, so it cannot be
// used as nel without a cast.
#define ZELUSER_ARGS_LUSERC_HEAD(F, N) \
    F(void*, a1) N(void*, a2) N(void*, a3)

// One name longer than the LUSER tail: ENG_SIGEPS99C has 3 + 1 + 18 = 22 arguments, ENG_SIGEPS99
// has 21.
#define ZELUSER_ARGS_LUSERC_TAIL(F, N) \
    F(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) N(void*, a10) \
    N(void*, a11) N(void*, a12) N(void*, a13) N(void*, a14) N(void*, a15) N(void*, a16) \
    N(void*, a17) N(void*, a18) N(void*, a19) N(void*, a20) N(void*, a21)

// 43 names, 44 arguments with the model in front, the size evaluate_failure uses. Each name stands
// one place later there: the stresses, 28 to 33 here, are arguments 29 to 34, and off, 38 here, is
// 39. The host fills ipm as a column of npropmi integers and mat with a material number per
// element.
#define ZELUSER_ARGS_FLAW(F, N) \
    F(int*, nel) N(void*, a2) N(int*, nuvar) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) \
    N(double*, time) N(void*, a9) N(double*, uparam) N(void*, a11) N(int*, ipm) N(int*, npropmi) \
    N(int*, mat) N(int*, delete_flag) N(void*, a16) N(void*, a17) N(void*, a18) N(void*, a19) \
    N(void*, a20) N(void*, a21) N(void*, a22) N(void*, a23) N(void*, a24) N(void*, a25) \
    N(void*, a26) N(void*, a27) N(double*, sigxx) N(double*, sigyy) N(double*, sigzz) \
    N(double*, sigxy) N(double*, sigyz) N(double*, sigzx) N(double*, epsp) N(void*, a35) \
    N(void*, a36) N(double*, uvar) N(double*, off) N(void*, a39) N(void*, a40) N(void*, a41) \
    N(void*, a42) N(void*, a43)

// Not a shortened FLAW list: nlay at 13 pushes ipm, npropmi and mat to 14, 15 and 16, there are
// five stresses without sigzz at 17 to 21, and nfail stands between uvar and off. Go by the names,
// not the numbers, when moving code between the two.
#define ZELUSER_ARGS_FLAWC(F, N) \
    F(int*, nel) N(void*, a2) N(int*, nuvar) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) \
    N(double*, time) N(void*, a9) N(double*, uparam) N(void*, a11) N(void*, a12) N(int*, nlay) \
    N(int*, ipm) N(int*, npropmi) N(int*, mat) N(double*, sigxx) N(double*, sigyy) N(double*, sigxy) \
    N(double*, sigyz) N(double*, sigzx) N(void*, a22) N(void*, a23) N(void*, a24) N(void*, a25) \
    N(void*, a26) N(void*, a27) N(void*, a28) N(void*, a29) N(void*, a30) N(void*, a31) \
    N(double*, epsp) N(void*, a33) N(void*, a34) N(double*, uvar) N(double*, nfail) N(double*, off) \
    N(void*, a38) N(void*, a39) N(void*, a40) N(void*, a41) N(void*, a42)

// Arguments 1 and 2; the tail goes on at 4, so place 3 of the slot routine is in neither list.
#define ZELUSER_ARGS_SUSER_HEAD(F, N) \
    F(int*, nel) N(int*, a2)

// Slot arguments 4 to 163. In ENG_SUSER the type number in front makes up for the absent third
// argument, so from id on both numberings agree: x1 is 16, vx1 is 64 and a112 is 112 in either,
// and compute_bricks can use these numbers as they are. Only nel and a2 are shifted, to 2 and 3.
#define ZELUSER_ARGS_SUSER_TAIL(F, N) \
    F(int*, id) N(int*, a5) N(void*, a6) N(double*, time) N(double*, timestep) N(void*, a9) \
    N(double*, volume) N(double*, sig) N(void*, a12) N(void*, a13) N(double*, rho) N(void*, a15) \
    N(double*, x1) N(double*, x2) N(double*, x3) N(double*, x4) N(double*, x5) N(double*, x6) \
    N(double*, x7) N(double*, x8) N(double*, y1) N(double*, y2) N(double*, y3) N(double*, y4) \
    N(double*, y5) N(double*, y6) N(double*, y7) N(double*, y8) N(double*, z1) N(double*, z2) \
    N(double*, z3) N(double*, z4) N(double*, z5) N(double*, z6) N(double*, z7) N(double*, z8) \
    N(void*, a40) N(void*, a41) N(void*, a42) N(void*, a43) N(void*, a44) N(void*, a45) \
    N(void*, a46) N(void*, a47) N(void*, a48) N(void*, a49) N(void*, a50) N(void*, a51) \
    N(void*, a52) N(void*, a53) N(void*, a54) N(void*, a55) N(void*, a56) N(void*, a57) \
    N(void*, a58) N(void*, a59) N(void*, a60) N(void*, a61) N(void*, a62) N(void*, a63) \
    N(double*, vx1) N(double*, vx2) N(double*, vx3) N(double*, vx4) N(double*, vx5) N(double*, vx6) \
    N(double*, vx7) N(double*, vx8) N(double*, vy1) N(double*, vy2) N(double*, vy3) N(double*, vy4) \
    N(double*, vy5) N(double*, vy6) N(double*, vy7) N(double*, vy8) N(double*, vz1) N(double*, vz2) \
    N(double*, vz3) N(double*, vz4) N(double*, vz5) N(double*, vz6) N(double*, vz7) N(double*, vz8) \
    N(void*, a88) N(void*, a89) N(void*, a90) N(void*, a91) N(void*, a92) N(void*, a93) \
    N(void*, a94) N(void*, a95) N(void*, a96) N(void*, a97) N(void*, a98) N(void*, a99) \
    N(void*, a100) N(void*, a101) N(void*, a102) N(void*, a103) N(void*, a104) N(void*, a105) \
    N(void*, a106) N(void*, a107) N(void*, a108) N(void*, a109) N(void*, a110) N(void*, a111) \
    N(double*, a112) N(double*, a113) N(double*, a114) N(double*, a115) N(double*, a116) \
    N(double*, a117) N(double*, a118) N(double*, a119) N(double*, a120) N(double*, a121) \
    N(double*, a122) N(double*, a123) N(double*, a124) N(double*, a125) N(double*, a126) \
    N(double*, a127) N(double*, a128) N(double*, a129) N(double*, a130) N(double*, a131) \
    N(double*, a132) N(double*, a133) N(double*, a134) N(double*, a135) N(double*, a136) \
    N(double*, a137) N(double*, a138) N(double*, a139) N(double*, a140) N(double*, a141) \
    N(double*, a142) N(double*, a143) N(double*, a144) N(double*, a145) N(double*, a146) \
    N(double*, a147) N(double*, a148) N(double*, a149) N(double*, a150) N(double*, a151) \
    N(double*, a152) N(double*, a153) N(double*, a154) N(double*, a155) N(double*, a156) \
    N(double*, a157) N(double*, a158) N(double*, a159) N(double*, a160) N(double*, a161) \
    N(double*, a162) N(double*, a163)

// As in the SUSER lists one argument is left out between head and tail, here the second.
#define ZELUSER_ARGS_RUSER_HEAD(F, N) \
    F(void*, a1)

// Arguments 3 to 28. ENG_RUSER has spring_type and a1 before them, so a3 is its third argument and
// the names from here on match the places.
#define ZELUSER_ARGS_RUSER_TAIL(F, N) \
    F(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) \
    N(void*, a10) N(void*, a11) N(void*, a12) N(void*, a13) N(void*, a14) N(void*, a15) \
    N(void*, a16) N(void*, a17) N(void*, a18) N(void*, a19) N(void*, a20) N(void*, a21) \
    N(void*, a22) N(void*, a23) N(void*, a24) N(void*, a25) N(void*, a26) N(void*, a27) \
    N(void*, a28)

// The tail goes on at a4, with place 3 open before it.
#define ZELUSER_ARGS_USERINT_HEAD(F, N) \
    F(void*, a1) N(void*, a2)

// Three arguments come first in ENG_USERINT, failure_type, a1 and a2, so a4 is its fourth and the
// numbers hold.
#define ZELUSER_ARGS_USERINT_TAIL(F, N) \
    F(void*, a4) N(void*, a5) N(void*, a6)

// The file name and its length take places 1 and 2 of ENG_USERWI, so a3 to a26 stand where their
// numbers say.
#define ZELUSER_ARGS_USERWI_TAIL(F, N) \
    F(void*, a3) N(void*, a4) N(void*, a5) N(void*, a6) N(void*, a7) N(void*, a8) N(void*, a9) \
    N(void*, a10) N(void*, a11) N(void*, a12) N(void*, a13) N(void*, a14) N(void*, a15) \
    N(void*, a16) N(void*, a17) N(void*, a18) N(void*, a19) N(void*, a20) N(void*, a21) \
    N(void*, a22) N(void*, a23) N(void*, a24) N(void*, a25) N(void*, a26)

#define ZELUSER_ARGS_USER_SENS(F, N) \
    F(void*, a1)


// The argument lists of the exported entry points (entry_list.def), built from the slot
// families' lists above: the selector and file arguments the entry point reads, then
// what it hands on. A family list continues an entry's list, so it is given (N, N).
#define ZELUSER_ARGS_USERLIB_ID(F, N) F(int*, id)
// A single argument, the start of a table of untyped pointers; the list carries no entry count.
#define ZELUSER_ARGS_SET_CALLBACK(F, N) F(void**, table)
// Opens the starter lists that name a file by root and number. The third macro parameter becomes
// the name of the first argument, so one macro gives law to ST_LECM and model to ST_LECR.
#define ZELUSER_STARTER_FILE_ARGS_(F, N, selector) F(int*, selector) N(char*, root) N(int*, root_length)

// 3 + 8 = 11 arguments, as in read_law. The tail gets N twice so that its first name brings a
// comma too; with F it would read "int* root_length double* uparam" and not compile.
#define ZELUSER_ARGS_ST_LECM(F, N) ZELUSER_STARTER_FILE_ARGS_(F, N, law) ZELUSER_ARGS_LECM_TAIL(N, N)
// The number for the file and the law number are separate here, first and fourth argument, with 3
// + 1 + 8 = 12 in all.
#define ZELUSER_ARGS_ST_LECM99(F, N) \
    ZELUSER_STARTER_FILE_ARGS_(F, N, file_number) N(int*, law) ZELUSER_ARGS_LECMUSER_TAIL(N, N)
#define ZELUSER_ARGS_ST_LECR(F, N) ZELUSER_STARTER_FILE_ARGS_(F, N, model) ZELUSER_ARGS_LECR_TAIL(N, N)
// 3 + 2 + 101 = 106 arguments. nel moves from slot place 1 to 4, but id only from 4 to 6, because
// the slot's third argument is in neither list.
#define ZELUSER_ARGS_ST_SINIUSR(F, N) \
    ZELUSER_STARTER_FILE_ARGS_(F, N, type) ZELUSER_ARGS_SINI_HEAD(N, N) ZELUSER_ARGS_SINI_TAIL(N, N)
// 3 + 1 + 11 = 15 arguments; a1 comes fourth and a3 fifth.
#define ZELUSER_ARGS_ST_RINIUSER(F, N) \
    ZELUSER_STARTER_FILE_ARGS_(F, N, spring_type) ZELUSER_ARGS_RINI_HEAD(N, N) ZELUSER_ARGS_RINI_TAIL(N, N)
#define ZELUSER_ARGS_ST_LECG(F, N) ZELUSER_STARTER_FILE_ARGS_(F, N, property_type) ZELUSER_ARGS_LECG_TAIL(N, N)
// Refers to the ST_LECG list, so a change there changes this entry point as well.
#define ZELUSER_ARGS_ST_LECGUSER(F, N) ZELUSER_ARGS_ST_LECG(F, N)
#define ZELUSER_ARGS_ST_LECSEN(F, N) ZELUSER_STARTER_FILE_ARGS_(F, N, sensor_type)
// No selector comes first, so the tail's a3 really is the third argument; the INI list below is
// built the same way.
#define ZELUSER_ARGS_ST_USERWIS(F, N) F(char*, root) N(int*, root_length) ZELUSER_ARGS_USERWIS_TAIL(N, N)
#define ZELUSER_ARGS_ST_USERWIS_INI(F, N) F(char*, root) N(int*, root_length) ZELUSER_ARGS_USERWIS_INI_TAIL(N, N)
#define ZELUSER_ARGS_ST_GET_USERBUF_VAR(F, N) F(int*, integer) N(char*, bytes)

#define ZELUSER_ARGS_ENG_SIGEPS(F, N) F(int*, law) ZELUSER_ARGS_SIGEPS(N, N)
// 56 arguments, one more than ENG_SIGEPS, so Arguments<55> would be too small for it.
#define ZELUSER_ARGS_ENG_SIGEPSC(F, N) F(int*, law) ZELUSER_ARGS_SIGEPSC(N, N)
// The head opens the list and therefore gets F and N as given; what follows uses N only.
#define ZELUSER_ARGS_ENG_SIGEPS99(F, N) ZELUSER_ARGS_LUSER_HEAD(F, N) N(int*, law) ZELUSER_ARGS_LUSER_TAIL(N, N)
#define ZELUSER_ARGS_ENG_SIGEPS99C(F, N) ZELUSER_ARGS_LUSERC_HEAD(F, N) N(int*, law) ZELUSER_ARGS_LUSERC_TAIL(N, N)

// The law user variable calls: header integers hK, arrays aK (fixed, 129 values) and
// counted arrays aK with their counts nK, K the argument's place.
#define ZELUSER_ARGS_ENG_GET_LAW_USER_VAR(F, N) \
    F(int*, h1) N(int*, h2) N(int*, h3) N(int*, h4) N(int*, h5) N(double*, a6) N(double*, a7) N(double*, a8) \
    N(double*, a9) N(double*, a10) N(double*, a11) N(double*, a12) N(double*, a13) N(double*, a14) \
    N(double*, a15) N(double*, a16) N(double*, a17) N(double*, a18) N(double*, a19) N(double*, a20) \
    N(double*, a21) N(double*, a22) N(double*, a23) N(double*, a24) N(double*, a25) N(double*, a26) \
    N(double*, a27) N(double*, a28) N(double*, a29) N(double*, a30) N(double*, a31) N(double*, a32) \
    N(double*, a33) N(double*, a34) N(double*, a35) N(double*, a36) N(double*, a37) N(double*, a38) \
    N(double*, a39) N(double*, a40) N(double*, a41) N(double*, a42) N(double*, a43) N(double*, a44) \
    N(double*, a45) N(double*, a46) N(double*, a47) N(double*, a48) N(double*, a49) N(double*, a50) \
    N(double*, a51)
// Sixteen pairs: arrays in odd places, each followed by its count, so a1 goes with n2 and a31 with
// n32. A new pair has to keep that order.
#define ZELUSER_ARGS_ENG_GET_LAW_USER_VAR_2(F, N) \
    F(double*, a1) N(int*, n2) N(double*, a3) N(int*, n4) N(double*, a5) N(int*, n6) N(double*, a7) \
    N(int*, n8) N(double*, a9) N(int*, n10) N(double*, a11) N(int*, n12) N(double*, a13) N(int*, n14) \
    N(double*, a15) N(int*, n16) N(double*, a17) N(int*, n18) N(double*, a19) N(int*, n20) N(double*, a21) \
    N(int*, n22) N(double*, a23) N(int*, n24) N(double*, a25) N(int*, n26) N(double*, a27) N(int*, n28) \
    N(double*, a29) N(int*, n30) N(double*, a31) N(int*, n32)
#define ZELUSER_ARGS_ENG_SET_LAW_USER_VAR(F, N) \
    F(double*, a1) N(double*, a2) N(double*, a3) N(double*, a4) N(double*, a5) N(double*, a6) N(double*, a7) \
    N(double*, a8) N(double*, a9) N(double*, a10) N(double*, a11) N(double*, a12) N(double*, a13)
// An entry point without arguments: ZELUSER_PARAMS and ZELUSER_NAMES both give nothing for it.
#define ZELUSER_ARGS_ENG_SET_LAW_USER_VAR_2(F, N)
// Five integers and 42 arrays, against 46 arrays in the LAW list. The fifth integer is called h6,
// and h5 is the last name of the next list, so here the number of an h name is not its place.
#define ZELUSER_ARGS_ENG_GET_LAWC_USER_VAR(F, N) \
    F(int*, h1) N(int*, h2) N(int*, h3) N(int*, h4) N(int*, h6) N(double*, a6) N(double*, a7) N(double*, a8) \
    N(double*, a9) N(double*, a10) N(double*, a11) N(double*, a12) N(double*, a13) N(double*, a14) \
    N(double*, a15) N(double*, a16) N(double*, a17) N(double*, a18) N(double*, a19) N(double*, a20) \
    N(double*, a21) N(double*, a22) N(double*, a23) N(double*, a24) N(double*, a25) N(double*, a26) \
    N(double*, a27) N(double*, a28) N(double*, a29) N(double*, a30) N(double*, a31) N(double*, a32) \
    N(double*, a33) N(double*, a34) N(double*, a35) N(double*, a36) N(double*, a37) N(double*, a38) \
    N(double*, a39) N(double*, a40) N(double*, a41) N(double*, a42) N(double*, a43) N(double*, a44) \
    N(double*, a45) N(double*, a46) N(double*, a47)
// Six pairs of array and count, then a13, which has no count behind it, and h5 as the fourteenth
// argument.
#define ZELUSER_ARGS_ENG_GET_LAWC_USER_VAR_2(F, N) \
    F(double*, a1) N(int*, n2) N(double*, a3) N(int*, n4) N(double*, a5) N(int*, n6) N(double*, a7) \
    N(int*, n8) N(double*, a9) N(int*, n10) N(double*, a11) N(int*, n12) N(void*, a13) N(int*, h5)
// Takes the thirteen arrays of the LAW list, so an edit there reaches both entry points.
#define ZELUSER_ARGS_ENG_SET_LAWC_USER_VAR(F, N) ZELUSER_ARGS_ENG_SET_LAW_USER_VAR(F, N)
// One counted array, where the LAW entry point of the same kind takes no argument.
#define ZELUSER_ARGS_ENG_SET_LAWC_USER_VAR_2(F, N) F(double*, a1) N(int*, n2)

#define ZELUSER_ARGS_ENG_FLAW(F, N) F(int*, model) ZELUSER_ARGS_FLAW(N, N)
// 1 + 42 = 43 arguments, one fewer than ENG_FLAW, with most names in other places.
#define ZELUSER_ARGS_ENG_FLAWC(F, N) F(int*, model) ZELUSER_ARGS_FLAWC(N, N)
// 1 + 2 + 160 = 163 arguments, the size compute_bricks gives to Arguments.
#define ZELUSER_ARGS_ENG_SUSER(F, N) F(int*, type) ZELUSER_ARGS_SUSER_HEAD(N, N) ZELUSER_ARGS_SUSER_TAIL(N, N)
// 1 + 1 + 26 = 28 arguments, ending with a28 in place 28.
#define ZELUSER_ARGS_ENG_RUSER(F, N) \
    F(int*, spring_type) ZELUSER_ARGS_RUSER_HEAD(N, N) ZELUSER_ARGS_RUSER_TAIL(N, N)
#define ZELUSER_ARGS_ENG_USERINT(F, N) \
    F(int*, failure_type) ZELUSER_ARGS_USERINT_HEAD(N, N) ZELUSER_ARGS_USERINT_TAIL(N, N)
// Ten arguments, one integer pointer and nine double pointers, with no count among them.
#define ZELUSER_ARGS_ENG_GET_UINTBUF_VAR(F, N) \
    F(int*, integer) N(double*, v1) N(double*, v2) N(double*, v3) N(double*, v4) N(double*, v5) N(double*, v6) \
    N(double*, v7) N(double*, v8) N(double*, v9)
#define ZELUSER_ARGS_ENG_USERWI(F, N) F(char*, file_name) N(int*, name_length) ZELUSER_ARGS_USERWI_TAIL(N, N)
// The slot's only argument becomes the second one here; passing N for both macros supplies the
// comma before it.
#define ZELUSER_ARGS_ENG_USER_SENS(F, N) F(int*, sensor_type) ZELUSER_ARGS_USER_SENS(N, N)
