#include "zeluser/io.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

// Sample property reader: reads nothing, sets argument 3 to 7, asks the host for the
// material identifier and lists it in the SO file.
extern "C" void LECG29(ZELUSER_FAMILY_LECG) {
    (void)si_unit;
    (void)a4;
    using zeluser::ListRecord;
    using zeluser::standard_output_unit;
    ListRecord(standard_output_unit) << "BEGIN LECG";
    *a3 = 7;
    int material_id = 1;
    ListRecord(standard_output_unit) << "MID1===========" << material_id;
    // The host may overwrite the identifier; only that argument is read back.
    int what = 1;
    host_service_50_(&what, &material_id, so_unit);
    ListRecord(standard_output_unit) << "MID1===========" << material_id;
    zeluser::FormattedWrite(*so_unit)
        .x(5).a("  PROPERTY read success!  ").slash()
        .x(5).a("  -----------------------  ").slash()
        .slash()
        .x(5).a("USER MATERIAL ID  . . . . . . . . . . .=").i(material_id, 8);
}
