// Records that the library owns and hands to user routines by reference.
// User routines address their fields by this layout, so it is part of the interface:
// never reorder or resize a field.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Capacity of every array of a law user variable record: values per element group.
inline constexpr int zeluser_record_capacity = 129;

// Solid law user variable record of one engine thread (user laws 1 to 99 on solids).
// Header integers H1..H5, arrays V1..V63 of 129 values each; Hk is h[k-1], Vk is v[k-1].
// The engine fills it with ENG_GET_LAW_USER_VAR(_2) before the law runs and reads V51..V63
// back with ENG_SET_LAW_USER_VAR; V63 is written by the law only.
struct LawUserVarSolid {
    std::int32_t h[5];
    double v[63][zeluser_record_capacity];
};

// Shell law user variable record of one engine thread (user laws 1 to 99 on shells).
// Header integers H1..H6, arrays V1..V49; Hk is h[k-1], Vk is v[k-1]. The engine reads
// V37, V38..V47, V48, V49 and V11 back; V48 is written by the law only.
struct LawUserVarShell {
    std::int32_t h[6];
    double v[49][zeluser_record_capacity];
};

// Starter user buffer: filled by a user law reader LECMUSERnn, fetched by the starter
// through ST_GET_USERBUF_VAR. The 500 bytes are raw; their layout is the reader's affair.
struct StarterUserBuffer {
    std::int32_t integer;
    char bytes[500];
};

// Interface failure buffer: set by the engine through ENG_GET_UINTBUF_VAR and handed to
// every USERINTn routine, which may read and change it. One instance per process.
struct InterfaceFailureBuffer {
    std::int32_t integer;
    double values[9];
};

}  // extern "C"

// The arrays start at the first 8-byte boundary after the header integers.
static_assert(offsetof(LawUserVarSolid, v) == 24 && sizeof(LawUserVarSolid) == 24 + 63 * 129 * 8, "solid record layout");
static_assert(offsetof(LawUserVarShell, v) == 24 && sizeof(LawUserVarShell) == 24 + 49 * 129 * 8, "shell record layout");
static_assert(offsetof(InterfaceFailureBuffer, values) == 8, "interface failure buffer layout");
static_assert(sizeof(StarterUserBuffer) == 504, "starter user buffer layout");
static_assert(sizeof(InterfaceFailureBuffer) == 80, "interface failure buffer layout");
