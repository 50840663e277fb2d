// Code of a header, so that the line table names more than one file and directory.
#pragma once

// Out of line at every optimisation: addr2line names an inlined line by its caller's file.
template <typename T>
__attribute__((noinline)) T scaled_sum(const T* values, int n, T factor) {
    T sum = 0;
    for (int k = 0; k < n; ++k)
        sum += values[k] * factor;
    return sum;
}
