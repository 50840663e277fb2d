#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "frame/link/entry_points.hpp"
#include "frame/dispatch/dispatch_scope.hpp"
#include "entry/law_user_store.hpp"
#include "frame/channels/report.hpp"
#include "zeluser/io.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

namespace {

// The scratch array of user laws 24 and 44: one value per element, not initialised; at
// least one value, so that an empty group still gets a block of its own. Null after the
// report when the heap cannot give it.
std::unique_ptr<double[]> scratch_array(int law, int elements) noexcept {
    const int size = elements > 0 ? elements : 1;
    std::unique_ptr<double[]> scratch(new (std::nothrow) double[static_cast<std::size_t>(size)]);
    if (!scratch) {
        char line[96];
        const int length = std::snprintf(line, sizeof line, " USER LAW %02d: NO MEMORY FOR A SCRATCH ARRAY OF %d VALUES",
                                         law, size);
        zeluser::report_error_and_stop({std::string_view(line, static_cast<std::size_t>(length))});
    }
    return scratch;
}

}  // namespace

// Stress update of user law 1..99 on a group of solid elements: LUSERnn gets the arguments
// other than the law number and the calling thread's solid record; LUSER24 and LUSER44
// get a scratch array of one value per element in the 11th place instead of a record.
// Any other number calls nothing.
ZELUSER_EXPORT void ENG_SIGEPS99(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SIGEPS99)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_SIGEPS99, "law", law);
    LawUserVarSolid* record = zeluser::law_store::solid_record();
    if (!record) return;
    // Only the two laws that take it get the scratch array, so the others allocate nothing.
#define ZELUSER_RECORD_CASE_(nn, n)                                                                      \
    case n:                                                                                           \
        LUSER##nn(ZELUSER_NAMES(ZELUSER_ARGS_LUSER_HEAD), ZELUSER_NAMES(ZELUSER_ARGS_LUSER_TAIL), record); \
        break;
#define ZELUSER_SCRATCH_CASE_(nn, n)                                                                          \
    case n:                                                                                                \
        if (auto scratch = scratch_array(*law, *nel))                                                      \
            LUSER##nn(nel, a2, a3, a4, a5, a6, a7, a8, a9, a10, scratch.get(), a11, a12, a13, a14, a15, a16, \
                      a17, a18, a19, a20);                                                                 \
        break;
    switch (*law) {
        ZELUSER_USER_LAWS(ZELUSER_RECORD_CASE_, ZELUSER_SCRATCH_CASE_)
        default: break;
    }
#undef ZELUSER_RECORD_CASE_
#undef ZELUSER_SCRATCH_CASE_
}

// The same on shell elements: LUSERnnC gets the arguments other than the law number and
// the calling thread's shell record.
ZELUSER_EXPORT void ENG_SIGEPS99C(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SIGEPS99C)) noexcept {
    ZELUSER_DISPATCH_SCOPE(ENG_SIGEPS99C, "law", law);
    LawUserVarShell* record = zeluser::law_store::shell_record();
    if (!record) return;
#define ZELUSER_SHELL_CASE_(nn, n)                                                                            \
    case n:                                                                                                \
        LUSER##nn##C(ZELUSER_NAMES(ZELUSER_ARGS_LUSERC_HEAD), ZELUSER_NAMES(ZELUSER_ARGS_LUSERC_TAIL), record); \
        break;
    switch (*law) {
        ZELUSER_USER_LAWS(ZELUSER_SHELL_CASE_, ZELUSER_SHELL_CASE_)
        default: break;
    }
#undef ZELUSER_SHELL_CASE_
}
