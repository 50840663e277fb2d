// Shared by the failure model 4 solid and shell routines: picking the elements of a group
// whose material uses failure model 4, a chunk at a time, into tables on the stack.
#pragma once
#include <cmath>
#include <cstddef>

namespace zeluser::samples::flaw04 {

// Groups of any size are treated in chunks of this many elements, so the tables never
// need the heap.
inline constexpr int chunk_size = 128;

// Failure modes as the routines act on them; every other value does nothing.
inline constexpr unsigned char mode_other = 0;
inline constexpr unsigned char mode_deletion = 1;
inline constexpr unsigned char mode_clearing = 2;

// Where the material table keeps the failure model number and the position of the
// model's first parameter (entries of a material's column, counted from 1).
inline constexpr int entry_model = 111;
inline constexpr int entry_first_parameter = 114;
inline constexpr int model_number = 4;

// The listed elements of one chunk: 0-based element index, maximum plastic deformation
// and failure mode, plus whether any of them has mode 1 or mode 2.
struct Chunk {
    int count;
    bool any_deletion;
    bool any_clearing;
    int element[chunk_size];
    double emax[chunk_size];
    unsigned char mode[chunk_size];
};

// Modes are whole numbers stored as doubles; deciding on the rounded value in double
// keeps values far outside int's range harmless.
inline unsigned char mode_of(double rounded) noexcept {
    if (rounded == 1.0) return mode_deletion;
    if (rounded == 2.0) return mode_clearing;
    return mode_other;
}

struct Selector {
    const int* mat;          // material number of each element
    const int* ipm;          // material table, one column per material
    int column_length;       // integers per column; negative counts as 0
    const double* uparam;    // parameters of every material, one after the other
    int mode_offset;         // the mode's distance from the first parameter
    bool nearest;            // the mode is rounded to nearest (solids) or truncated (shells)

    // Entry `entry` (from 1) of the column of material `material` (from 1).
    int table_entry(int material, int entry) const noexcept {
        std::ptrdiff_t length = column_length < 0 ? 0 : column_length;
        return ipm[(static_cast<std::ptrdiff_t>(material) - 1) * length + (entry - 1)];
    }

    bool uses_model(int element) const noexcept { return table_entry(mat[element], entry_model) == model_number; }

    const double* parameters(int element) const noexcept {
        return uparam + (static_cast<std::ptrdiff_t>(table_entry(mat[element], entry_first_parameter)) - 1);
    }

    unsigned char mode(const double* p) const noexcept {
        double v = p[mode_offset];
        return mode_of(nearest ? std::round(v) : std::trunc(v));
    }

    // Lists the elements first .. last-1 that use failure model 4.
    void fill(Chunk& chunk, int first, int last) const noexcept {
        chunk.count = 0;
        chunk.any_deletion = false;
        chunk.any_clearing = false;
        for (int e = first; e < last; ++e) {
            if (!uses_model(e)) continue;
            const double* p = parameters(e);
            unsigned char m = mode(p);
            chunk.element[chunk.count] = e;
            chunk.emax[chunk.count] = p[0];
            chunk.mode[chunk.count] = m;
            chunk.any_deletion |= m == mode_deletion;
            chunk.any_clearing |= m == mode_clearing;
            ++chunk.count;
        }
    }

    // Whether any element of first .. last-1 that uses failure model 4 has mode 1.
    bool any_deletion(int first, int last) const noexcept {
        for (int e = first; e < last; ++e)
            if (uses_model(e) && mode(parameters(e)) == mode_deletion) return true;
        return false;
    }
};

// The end of the chunk that starts at `first` in a group of `count` elements.
inline int chunk_end(int first, int count) noexcept { return count - first > chunk_size ? first + chunk_size : count; }

}  // namespace zeluser::samples::flaw04
