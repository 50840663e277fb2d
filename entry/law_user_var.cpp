// The law user variable store and the eight calls with which the engine fills a thread's
// record before a user law runs (GET: host to record) and takes the results back after it
// (SET: record to host). A fixed array is 129 values; a counted one is as many as its
// count says, none when it is 0 or less, and never more than a record array holds.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "frame/link/entry_points.hpp"
#include "frame/io/output.hpp"
#include "entry/law_user_store.hpp"
#include "frame/channels/report.hpp"
#include "zeluser/io.hpp"
#include "zeluser/services.hpp"

namespace zeluser::law_store {
namespace {

// Each thread index's record is a page-aligned block of its own, taken from the heap on
// the index's first call: records laid out back to back in one array slow each other's
// copies down on many threads (neighbouring streams within about 96 KB interfere), while
// separate blocks keep the one-thread rate. A block is zero when taken and never cleared,
// so a field keeps what the last call or law left in it. Blocks are never given back: a
// host that stops the run from one thread while another is still in a law must not find
// that thread's record freed under it at exit.
template <class Record>
class Store {
public:
    // Position `i`'s record; null after the report when the heap cannot give it.
    Record* at(int i, int index, const char* kind) noexcept {
        Record* r = records_[i].load(std::memory_order_acquire);
        return r ? r : first_use(i, index, kind);
    }

private:
    // A whole number of 128 KiB per block, page-aligned: two records are then at least
    // that far apart whatever the heap does with blocks of record size (glibc puts such
    // blocks back to back; from 128 KiB on it maps each block by itself).
    static constexpr std::size_t page = 4096, spacing = 128 << 10;
    static constexpr std::size_t block = (sizeof(Record) + spacing - 1) / spacing * spacing;

    // Out of line: a thread's steady path is the load above and nothing else. Two threads
    // that report the same index (a host fault) may both get here: one block wins, the
    // other is given back, and neither takes a lock.
    [[gnu::noinline, gnu::cold]] Record* first_use(int i, int index, const char* kind) noexcept {
        void* memory = ::operator new(block, std::align_val_t(page), std::nothrow);
        if (!memory) {
            char line[96];
            const int size = std::snprintf(line, sizeof line, " NO MEMORY FOR THE %s LAW USER VARIABLE RECORD OF THREAD INDEX %d",
                                           kind, index);
            report_error_and_stop({std::string_view(line, static_cast<std::size_t>(size))});
            return nullptr;
        }
        Record* fresh = ::new (memory) Record();  // zero-filled
        Record* expected = nullptr;
        if (records_[i].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            return fresh;
        ::operator delete(memory, std::align_val_t(page));
        return expected;
    }

    std::atomic<Record*> records_[record_count] = {};
};

Store<LawUserVarSolid> solid_store;
Store<LawUserVarShell> shell_store;

// The calling thread's index and its position in the store (-1 when it has no record).
struct Position {
    int index, position;
};

Position record_position() noexcept {
    const int t = host_thread_index_();
    if (t > record_count) {
        // There is no record for this thread: stop rather than touch memory past the store.
        char line[96];
        const int size = std::snprintf(line, sizeof line, " THREAD INDEX %d EXCEEDS THE %d LAW USER VARIABLE RECORDS",
                                       t, record_count);
        report_error_and_stop({std::string_view(line, static_cast<std::size_t>(size))});
        return {t, -1};
    }
    return {t, t <= 0 ? 0 : t - 1};
}

}  // namespace

LawUserVarSolid* solid_record() noexcept {
    const Position p = record_position();
    return p.position < 0 ? nullptr : solid_store.at(p.position, p.index, "SOLID");
}

LawUserVarShell* shell_record() noexcept {
    const Position p = record_position();
    return p.position < 0 ? nullptr : shell_store.at(p.position, p.index, "SHELL");
}

}  // namespace zeluser::law_store

namespace {

constexpr int capacity = zeluser_record_capacity;

inline void fixed(double* to, const double* from) noexcept { std::memcpy(to, from, capacity * sizeof(double)); }

inline void counted(double* to, const double* from, int count) noexcept {
    if (count <= 0) return;
    std::memcpy(to, from, static_cast<std::size_t>(count < capacity ? count : capacity) * sizeof(double));
}

// The field map of zeluser/record_fields.def, for the fixed arrays an entry point copies.
enum class To { header, field, counted, count, unread };
struct Places {
    std::string_view entry;
    int first, last;
    To to;
    int start;
};
constexpr Places record_places[] = {
#define ZELUSER_RECORD_PLACES(entry, first, last, to, start) {#entry, first, last, To::to, start},
#include "zeluser/record_fields.def"
};

// The record array (Vk at k-1) of each of the entry point's arguments first..first+N-1,
// in argument order; every one of them must be a fixed array of the map.
template <std::size_t N>
consteval std::array<unsigned char, N> fixed_fields(std::string_view entry, int first) {
    std::array<unsigned char, N> field{};
    std::size_t mapped = 0;
    for (const Places& p : record_places)
        if (p.entry == entry && p.to == To::field)
            for (int a = p.first; a <= p.last; ++a, ++mapped) field[std::size_t(a - first)] = (unsigned char)(p.start - 1 + a - p.first);
    if (mapped != N) throw "the field map does not give every argument a fixed array";
    return field;
}

}  // namespace

// Solid record: H1..H5 <- 1..5; V1..V9 <- 6..14, V43..V48 <- 15..20, V10..V21 <- 21..32,
// V37..V42 <- 33..38, V49 <- 39, V51..V62 <- 40..51.
ZELUSER_EXPORT void ENG_GET_LAW_USER_VAR(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_GET_LAW_USER_VAR)) noexcept {
    zeluser::io::EntryScope scope;
    LawUserVarSolid* r = zeluser::law_store::solid_record();
    if (!r) return;
    r->h[0] = *h1;
    r->h[1] = *h2;
    r->h[2] = *h3;
    r->h[3] = *h4;
    r->h[4] = *h5;
    const double* const from[46] = {
        a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25,
        a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44,
        a45, a46, a47, a48, a49, a50, a51};
    static constexpr std::array<unsigned char, 46> field = fixed_fields<46>("ENG_GET_LAW_USER_VAR", 6);
    for (int k = 0; k < 46; ++k) fixed(r->v[field[k]], from[k]);
}

// Solid counted arrays: pairs (array, count) 1..15 to V22..V36, pair 16 to V50.
ZELUSER_EXPORT void ENG_GET_LAW_USER_VAR_2(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_GET_LAW_USER_VAR_2)) noexcept {
    zeluser::io::EntryScope scope;
    LawUserVarSolid* r = zeluser::law_store::solid_record();
    if (!r) return;
    const double* const from[16] = {a1, a3, a5, a7, a9, a11, a13, a15, a17, a19, a21, a23, a25, a27, a29, a31};
    const int* const count[16] = {n2, n4, n6, n8, n10, n12, n14, n16, n18, n20, n22, n24, n26, n28, n30, n32};
    for (int k = 0; k < 15; ++k) counted(r->v[21 + k], from[k], *count[k]);
    counted(r->v[49], from[15], *count[15]);
}

// Argument i receives V(50+i): V51..V63.
ZELUSER_EXPORT void ENG_SET_LAW_USER_VAR(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SET_LAW_USER_VAR)) noexcept {
    zeluser::io::EntryScope scope;
    const LawUserVarSolid* r = zeluser::law_store::solid_record();
    if (!r) return;
    double* const to[13] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
    for (int k = 0; k < 13; ++k) fixed(to[k], r->v[50 + k]);
}

// Part of the engine's sequence of calls; reads no argument and hands nothing back (no
// call returns the solid counted array V50).
ZELUSER_EXPORT void ENG_SET_LAW_USER_VAR_2(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SET_LAW_USER_VAR_2)) noexcept {
    zeluser::io::EntryScope scope;
    (void)host_thread_index_();
}

// Shell record: H1..H4 <- 1..4, H6 <- 5; V1..V9 <- 6..14, V32..V36 <- 15..19,
// V12..V21 <- 20..29, V27..V31 <- 30..34, V10, V11 <- 35, 36, V38..V47 <- 37..46, V49 <- 47.
ZELUSER_EXPORT void ENG_GET_LAWC_USER_VAR(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_GET_LAWC_USER_VAR)) noexcept {
    zeluser::io::EntryScope scope;
    LawUserVarShell* r = zeluser::law_store::shell_record();
    if (!r) return;
    r->h[0] = *h1;
    r->h[1] = *h2;
    r->h[2] = *h3;
    r->h[3] = *h4;
    r->h[5] = *h6;
    const double* const from[42] = {
        a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25,
        a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44,
        a45, a46, a47};
    static constexpr std::array<unsigned char, 42> field = fixed_fields<42>("ENG_GET_LAWC_USER_VAR", 6);
    for (int k = 0; k < 42; ++k) fixed(r->v[field[k]], from[k]);
}

// Shell counted arrays: pairs 1..5 to V22..V26, pair 6 to V37; argument 13 is not read;
// argument 14 to H5.
ZELUSER_EXPORT void ENG_GET_LAWC_USER_VAR_2(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_GET_LAWC_USER_VAR_2)) noexcept {
    (void)a13;  // not read
    zeluser::io::EntryScope scope;
    LawUserVarShell* r = zeluser::law_store::shell_record();
    if (!r) return;
    const double* const from[6] = {a1, a3, a5, a7, a9, a11};
    const int* const count[6] = {n2, n4, n6, n8, n10, n12};
    for (int k = 0; k < 5; ++k) counted(r->v[21 + k], from[k], *count[k]);
    counted(r->v[36], from[5], *count[5]);
    r->h[4] = *h5;
}

// 1..10 receive V38..V47, 11 receives V49, 12 receives V48, 13 receives V11.
ZELUSER_EXPORT void ENG_SET_LAWC_USER_VAR(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SET_LAWC_USER_VAR)) noexcept {
    zeluser::io::EntryScope scope;
    const LawUserVarShell* r = zeluser::law_store::shell_record();
    if (!r) return;
    double* const to[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    for (int k = 0; k < 10; ++k) fixed(to[k], r->v[37 + k]);
    fixed(a11, r->v[48]);
    fixed(a12, r->v[47]);
    fixed(a13, r->v[10]);
}

// The array receives the first `count` values of V37.
ZELUSER_EXPORT void ENG_SET_LAWC_USER_VAR_2(ZELUSER_PARAMS(ZELUSER_ARGS_ENG_SET_LAWC_USER_VAR_2)) noexcept {
    zeluser::io::EntryScope scope;
    const LawUserVarShell* r = zeluser::law_store::shell_record();
    if (!r) return;
    counted(a1, r->v[36], *n2);
}
