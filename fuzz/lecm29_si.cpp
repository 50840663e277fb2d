// ST_LECM for law 29 fed whole SI files. The first record, read as (2F20.0), must give E
// and nu, and then exactly the parameters, arguments, SO listing and trace that the
// reader's rules make of them; an SI file without a record, or a field that is not a
// number, must end the process with exit status 2 and the I/O layer's message naming
// unit 30 and the SI file, after the trace line that came before the read.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "expect.hpp"
#include "frame/io/edit.hpp"
#include "harness.hpp"
#include "core/reader_calls.hpp"


namespace {

constexpr char root_name[] = "fz";
const std::string si_name = "SIfz_0029.scr", so_name = "SOfz_0029.scr";
constexpr double untouched = -9.25;

struct Call : zelhost::LawReaderCall {
    Call() : LawReaderCall(29, root_name, 12, untouched) {
        nuparam = a6 = a9 = -1;
        a10 = untouched;
    }
    void run() { fuzzhost::call(arguments()); }
};

// In the child: the payload is MAXUPARAM.
void run_fatal_call(std::string_view payload) {
    Call call;
    std::memcpy(&call.maxuparam, payload.data(), sizeof call.maxuparam);
    call.run();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::init(run_fatal_call);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view si(reinterpret_cast<const char*>(data), size);
    fuzzhost::write_file(si_name, si);
    Call call;
    call.maxuparam = size % 3 == 0 ? 4 : 12;

    // The model: the first record, two fields of 20 columns (a comma ends one early, a
    // carriage return the record).
    auto records = fuzzhost::records(si);
    std::string reason;
    double e = 0, nu = 0;
    if (records.empty()) {
        reason = "End of file";
    } else {
        fuzzhost::FirstRecordRead read(si);
        for (double* v : {&e, &nu}) {
            auto status = zeluser::edit::read_f(read.numeric(20), 0, *v);
            if (status != zeluser::edit::ReadStatus::ok) {
                reason = zeluser::edit::read_status_text(status);
                break;
            }
        }
        if (reason.empty() && read.end_of_file()) reason = "End of file";
    }

    if (!reason.empty()) {
        fuzzhost::expect_si_fatal(std::string_view(reinterpret_cast<const char*>(&call.maxuparam), sizeof call.maxuparam),
                                  si_name, reason, " BEGIN LECM\n", data, size);
        return 0;
    }

    const std::string trace = fuzzhost::traced_run(call);

    const double a11 = ((1.0 - nu) * e / (nu + 1.0)) / (1.0 - (nu + nu));
    const double d = 1.0 - nu * nu;
    const double values[5] = {e / d, (nu * e) / d, (0.5 * e) / (1.0 + nu), e, nu};
    const bool stored = call.maxuparam >= 5;
    for (int k = 0; k < 12; ++k)
        if (!fuzzexpect::same(call.uparam[k], stored && k < 5 ? values[k] : untouched))
            fuzzhost::mismatch("UPARAM(" + std::to_string(k + 1) + ")", data, size);
    if (call.nuparam != 5 || call.a6 != 7 || call.a9 != 0 || !fuzzexpect::same(call.a10, a11))
        fuzzhost::mismatch("NUPARAM or arguments 6, 9, 10", data, size);

    using fuzzexpect::List;
    std::string listing;
    if (nu < 0.0 || nu >= 0.5) listing += List().text("** ERROR : WRONG NU VALUE").line();
    if (!stored) {
        listing += List().text("** ERROR : NUPARAM GT MAXUPARAM").line();
        listing += List().text("      NUPARAM =").integer(5).text(" MAXUPARAM =").integer(call.maxuparam).line();
    }
    listing += "       ELASTIC USER LAW 29\n       ------------------ \n\n\n";
    listing += "     E . . . . . . . . . . . . . . . . . . .=" + fuzzexpect::e12_4(e) + "\n";
    listing += "     NU. . . . . . . . . . . . . . . . . . .=" + fuzzexpect::e12_4(nu) + "\n\n\n";
    if (fuzzhost::read_file(so_name) != listing) fuzzhost::mismatch("SO listing", data, size);
    if (fuzzhost::read_file(si_name) != si) fuzzhost::mismatch("the SI file changed", data, size);

    if (stored) {
        std::string want = List().text("BEGIN LECM").line() + List().text("( ------lecm------)").line();
        for (int k = 0; k < 5; ++k)
            want += List().text("( UPARAM(" + std::to_string(k + 1) + ") =").real(values[k]).text(")").line();
        want += List().text("E1    =").real(e).line() + List().text("NU1    =").real(nu).line() +
                List().text("UPARAM(4)    =").real(values[3]).line() + List().text("G1    =").real(values[4]).line();
        if (trace != want) fuzzhost::mismatch("trace on standard output:\n" + trace, data, size);
    } else if (trace.rfind(" BEGIN LECM\n", 0) != 0) {
        fuzzhost::mismatch("trace on standard output:\n" + trace, data, size);
    }
    if (!fuzzhost::seen().stops.empty() || !fuzzhost::seen().lines.empty())
        fuzzhost::mismatch("host_stop or host_write_line was called", data, size);
    return 0;
}
