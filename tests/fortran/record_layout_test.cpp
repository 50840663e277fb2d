// The records of the Fortran module zeluser have the layout of records.hpp, and an element
// V(i, k) of a law user variable record is the C++ v[k-1][i-1].
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "zeluser/records.hpp"

extern "C" void zeltest_fortran_record_layout(std::size_t* layout);

TEST(FortranRecordLayout, SizesAndOffsetsMatchRecordsHpp) {
    std::array<std::size_t, 8> f{};
    zeltest_fortran_record_layout(f.data());
    const std::array<std::size_t, 8> c = {sizeof(LawUserVarSolid),       offsetof(LawUserVarSolid, v),
                                          sizeof(LawUserVarShell),       offsetof(LawUserVarShell, v),
                                          sizeof(StarterUserBuffer),     offsetof(StarterUserBuffer, bytes),
                                          sizeof(InterfaceFailureBuffer), offsetof(InterfaceFailureBuffer, values)};
    EXPECT_EQ(f, c);
}
