// The law user variable store: one solid and one shell record per engine thread index,
// each taken zero-filled on the index's first call and kept to the end of the process.
// Shared by the eight record calls and the user law dispatch.
#pragma once
#include "zeluser/records.hpp"

namespace zeluser::law_store {

inline constexpr int record_count = 1025;

// The calling thread's record, asked from host_thread_index (0 or less counts as 1).
// An index above record_count has no record, nor has an index whose first call finds the
// heap unable to give one: the report is printed, host_stop is called with 2 and the
// result is null; the caller then does nothing.
LawUserVarSolid* solid_record() noexcept;
LawUserVarShell* shell_record() noexcept;

}  // namespace zeluser::law_store
