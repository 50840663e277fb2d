// ST_LECR for failure model 4 fed whole SI files. The first record, read as (F20.0,2I10),
// must give the maximum plastic deformation and the two modes, and then exactly the
// parameters and SO listing of the reader's rules; an SI file without a record or with a
// field that is not a number must end the process with exit status 2 and the I/O layer's
// message naming unit 30 and the SI file.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "expect.hpp"
#include "frame/io/edit.hpp"
#include "harness.hpp"
#include "core/reader_calls.hpp"


namespace {

constexpr char root_name[] = "fz";
const std::string si_name = "SIfz_0004.scr", so_name = "SOfz_0004.scr";
constexpr double untouched = -9.25;

struct Call : zelhost::FailureReaderCall {
    Call() : FailureReaderCall(4, root_name, 6, untouched) { nuparam = a6 = a9 = -1; }
    void run() { fuzzhost::call(arguments()); }
};

void run_fatal_call(std::string_view) { Call().run(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::init(run_fatal_call);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view si(reinterpret_cast<const char*>(data), size);
    fuzzhost::write_file(si_name, si);
    Call call;

    auto records = fuzzhost::records(si);
    std::string reason;
    double emax = 0;
    std::int32_t modes[2] = {0, 0};
    if (records.empty()) {
        reason = "End of file";
    } else {
        fuzzhost::FirstRecordRead read(si);
        auto status = zeluser::edit::read_f(read.numeric(20), 0, emax);
        for (int k = 0; k < 2 && status == zeluser::edit::ReadStatus::ok; ++k)
            status = zeluser::edit::read_i(read.numeric(10), modes[k]);
        if (status != zeluser::edit::ReadStatus::ok)
            reason = zeluser::edit::read_status_text(status);
        else if (read.end_of_file())
            reason = "End of file";
    }

    if (!reason.empty()) {
        fuzzhost::expect_si_fatal({}, si_name, reason, "", data, size);
        return 0;
    }

    const std::string trace = fuzzhost::traced_run(call);

    if (emax == 0.0) emax = static_cast<double>(1.0e30f);
    const int shell = modes[0] == 0 ? 1 : modes[0], solid = modes[1] == 0 ? 1 : modes[1];
    const double values[3] = {emax, double(shell), double(solid)};
    for (int k = 0; k < 6; ++k)
        if (!fuzzexpect::same(call.uparam[k], k < 3 ? values[k] : untouched))
            fuzzhost::mismatch("UPARAM(" + std::to_string(k + 1) + ")", data, size);
    // One user variable per layer in shell mode 2, where the model marks a counted layer.
    const int nuvar = shell == 2 ? 1 : 0;
    if (call.nuparam != 3 || call.a6 != nuvar || call.a9 != 0) fuzzhost::mismatch("NUPARAM or arguments 6, 9", data, size);

    std::string listing = "             PARAMETER                       \n"
                          "       -----------------------------         \n"
                          "     MAX PLASTIC DEFORMATION        .. . . . . =" +
                          fuzzexpect::e12_4(emax) + "\n\n\n";
    if (shell == 1) listing += "   SHELL ELEMENT DELETION \n";
    if (shell == 2) listing += "    SHELL TENSOR STRESS OF LAYER WILL BE VANISHED \n";
    if (solid == 1) listing += "   SOLID ELEMENT  DELETION \n";
    if (solid == 2) listing += "    DEVIATORIC STRESS WILL BE VANISHED \n";
    if (fuzzhost::read_file(so_name) != listing) fuzzhost::mismatch("SO listing", data, size);
    if (fuzzhost::read_file(si_name) != si) fuzzhost::mismatch("the SI file changed", data, size);
    if (!trace.empty()) fuzzhost::mismatch("standard output:\n" + trace, data, size);
    if (!fuzzhost::seen().stops.empty()) fuzzhost::mismatch("host_stop was called", data, size);
    return 0;
}
