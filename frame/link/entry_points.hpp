// The prototypes of the exported entry points, from the one list of them: a body whose
// parameters differ from its list does not compile.
#pragma once
#include "frame/link/export.hpp"
#include "zeluser/arg_lists.hpp"

#define ZELUSER_ENTRY(name, list) ZELUSER_EXPORT void name(ZELUSER_PARAMS(list)) noexcept;
#include "zeluser/entry_list.def"
