// A C++ reader around the Fortran reader LECM30 (around_samples.f90), which calls the C++
// law 29 reader in turn: three routines, two languages, one position per unit.
#include <string>
#include <string_view>

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

extern "C" void LECM31(ZELUSER_FAMILY_LECM) {
    auto read_and_list = [&] {
        std::string_view record;
        zeluser::read_record(*si_unit, record);
        zeluser::write_record(*so_unit, "LECM31 read: " + std::string(record));
    };
    zeluser::write_record(*so_unit, "LECM31 header");
    read_and_list();
    LECM30(si_unit, so_unit, uparam, maxuparam, nuparam, a6, a7, a8, a9, a10);
    read_and_list();
}
