// Marks the library's exported entry points: C linkage, undecorated names. The Linux
// build also lists them in a linker version script, which hides everything else.
#pragma once

#ifdef _WIN32
#define ZELUSER_EXPORT extern "C" __declspec(dllexport)
#else
#define ZELUSER_EXPORT extern "C" __attribute__((visibility("default")))
#endif
