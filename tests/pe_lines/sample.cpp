// A small DLL whose line tables the PE line reader is checked on.
#include "sample_part.hpp"

extern "C" __declspec(dllexport) double sample_sum(const double* values, int n) {
    double total = scaled_sum(values, n, 2.0);
    if (total < 0)
        total = -total;
    return total;
}

extern "C" __declspec(dllexport) int sample_count(const int* values, int n) {
    int count = scaled_sum(values, n, 1);
    switch (count % 3) {
        case 0: return count;
        case 1: return count + 1;
        default: break;
    }
    return count - 1;
}

extern "C" __declspec(dllexport) void sample_fault(int* where) {
    *where = 1;
}
