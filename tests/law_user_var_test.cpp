// The law user variable store and its eight calls, through the probe build: the probe
// laws LUSER23 / LUSER23C show the record the calls filled, LUSER07 / LUSER07C act on it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "user_law_support.hpp"

namespace {

using namespace zeltest;
using zelhost::Services;

// Thread indices, one set per test, so that no test sees what another left in a record.
constexpr int solid_mapping_index = 11, shell_mapping_index = 12;
constexpr int solid_results_index = 13, shell_results_index = 14;
constexpr int counted_index = 15;

enum class Source { fixed, counted, none };

// Where the values of record arrays V`first`..V`last` come from: fixed array arguments
// from `arg` on, or counted pairs from `arg` on, or no call at all.
struct FieldSource {
    int first, last;
    Source source;
    int arg;
};

// Every call that takes a record, each on arguments of its own, and whether a run of them
// wrote no host array and called no law.
struct RecordCalls {
    std::unique_ptr<SolidInput> solid = std::make_unique<SolidInput>(42);
    std::unique_ptr<SolidCounted> solid_counted = std::make_unique<SolidCounted>(43, 129);
    std::unique_ptr<ShellInput> shell = std::make_unique<ShellInput>(44);
    std::unique_ptr<ShellCounted> shell_counted = std::make_unique<ShellCounted>(45, 129);
    Output out[13];
    std::vector<double> counted_out = std::vector<double>(200, Output::untouched);
    ArgumentTrace trace;
    ScratchTrace scratch;

    bool nothing_done() const {
        for (const auto& o : out)
            if (!o.untouched_all()) return false;
        for (double x : counted_out)
            if (x != Output::untouched) return false;
        return trace.count == 0 && scratch.trace.count == 0 && scratch.sum == -1;
    }
};

class LawUserVarTest : public UserLawProbeTest {
protected:
    struct Call {
        const char* name;
        bool shell;
        std::function<void()> run;
    };
    std::vector<Call> calls(RecordCalls& r) {
        return {
            {"ENG_GET_LAW_USER_VAR", false, [&] { get_solid(*r.solid); }},
            {"ENG_GET_LAW_USER_VAR_2", false, [&] { get_solid_counted(*r.solid_counted); }},
            {"ENG_SET_LAW_USER_VAR", false, [&] { set_solid(r.out); }},
            {"ENG_GET_LAWC_USER_VAR", true, [&] { get_shell(*r.shell); }},
            {"ENG_GET_LAWC_USER_VAR_2", true, [&] { get_shell_counted(*r.shell_counted); }},
            {"ENG_SET_LAWC_USER_VAR", true, [&] { set_shell(r.out); }},
            {"ENG_SET_LAWC_USER_VAR_2", true, [&] { set_shell_counted(r.counted_out.data(), 129); }},
            {"ENG_SIGEPS99 law 7", false, [&] { LawCall c; c.a2 = &r.trace; sigeps99(c); }},
            {"ENG_SIGEPS99 law 24", false, [&] { LawCall c; c.law = 24; c.nel = 5; c.a2 = &r.scratch; sigeps99(c); }},
            {"ENG_SIGEPS99C law 7", true, [&] { LawCall c; c.a2 = &r.trace; sigeps99c(c); }},
        };
    }
};

// Compares every record array named in `table` with the argument it comes from; returns
// how many arrays it compared.
template <std::size_t N, class Record, class Fixed, class Counted>
int check_fields(const FieldSource (&table)[N], const Record& record, const Fixed& fixed, const Counted& counted) {
    int checked = 0;
    for (const auto& row : table) {
        for (int v = row.first; v <= row.last; ++v, ++checked) {
            const int n = row.arg + (v - row.first);
            const Values expected = row.source == Source::fixed     ? fixed.arg(n)
                                    : row.source == Source::counted ? counted.first(static_cast<std::size_t>(n))
                                                                    : Values{};
            EXPECT_EQ(field(record.v[v - 1]), expected) << "V" << v;
        }
    }
    return checked;
}

TEST_F(LawUserVarTest, SolidRecordFieldsComeFromTheirArguments) {
    Services::set_thread_index(solid_mapping_index);
    auto fixed = std::make_unique<SolidInput>(1);
    auto counted = std::make_unique<SolidCounted>(2, 129);
    get_solid(*fixed);
    get_solid_counted(*counted);
    auto record = solid_record_seen();

    const FieldSource table[] = {
        {1, 9, Source::fixed, 6},      {10, 21, Source::fixed, 21},   {22, 36, Source::counted, 1},
        {37, 42, Source::fixed, 33},   {43, 48, Source::fixed, 15},   {49, 49, Source::fixed, 39},
        {50, 50, Source::counted, 16}, {51, 62, Source::fixed, 40},   {63, 63, Source::none, 0},
    };
    const int checked = check_fields(table, *record, *fixed, *counted);
    EXPECT_EQ(checked, 63);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(record->h[k], fixed->h[k]) << "H" << k + 1;
}

TEST_F(LawUserVarTest, ShellRecordFieldsComeFromTheirArguments) {
    Services::set_thread_index(shell_mapping_index);
    auto fixed = std::make_unique<ShellInput>(3);
    auto counted = std::make_unique<ShellCounted>(4, 129);
    int unread = 77;
    counted->unread = &unread;
    get_shell(*fixed);
    get_shell_counted(*counted);
    auto record = shell_record_seen();

    const FieldSource table[] = {
        {1, 9, Source::fixed, 6},     {10, 10, Source::fixed, 35},   {11, 11, Source::fixed, 36},
        {12, 21, Source::fixed, 20},  {22, 26, Source::counted, 1},  {27, 31, Source::fixed, 30},
        {32, 36, Source::fixed, 15},  {37, 37, Source::counted, 6},  {38, 47, Source::fixed, 37},
        {48, 48, Source::none, 0},    {49, 49, Source::fixed, 47},
    };
    const int checked = check_fields(table, *record, *fixed, *counted);
    EXPECT_EQ(checked, 49);
    // H1..H4 from arguments 1..4, H5 from the counted call's argument 14, H6 from argument 5.
    const int expected_h[6] = {fixed->h[0], fixed->h[1], fixed->h[2], fixed->h[3], counted->h5, fixed->h[4]};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(record->h[k], expected_h[k]) << "H" << k + 1;
    EXPECT_EQ(unread, 77);
}

TEST_F(LawUserVarTest, SolidResultsGoBackFromV51ToV63) {
    Services::set_thread_index(solid_results_index);
    auto in = std::make_unique<SolidInput>(5);
    get_solid(*in);

    // Straight back, no law between: V51..V62 unchanged, V63 as no call filled it.
    Output out[13];
    set_solid(out);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(out[k].copied(), in->arg(40 + k)) << "argument " << k + 1;
    EXPECT_EQ(out[12].copied(), Values{});
    for (const auto& o : out) EXPECT_EQ(o.values[129], Output::untouched);

    // Through the probe law: V51..V62 plus 1, V63 as the law wrote it.
    LawCall law;
    law.law = 7;
    sigeps99(law);
    Output after[13];
    set_solid(after);
    for (int k = 0; k < 12; ++k) {
        Values expected = in->arg(40 + k);
        for (double& x : expected) x += 1;
        EXPECT_EQ(after[k].copied(), expected) << "argument " << k + 1;
    }
    EXPECT_EQ(after[12].copied(), pattern(1000.0 * in->h[0]));
    for (const auto& o : after) EXPECT_EQ(o.values[129], Output::untouched);
}

TEST_F(LawUserVarTest, ShellResultsGoBackWithV49BeforeV48AndV11Last) {
    Services::set_thread_index(shell_results_index);
    auto in = std::make_unique<ShellInput>(6);
    auto counted = std::make_unique<ShellCounted>(7, 129);
    get_shell(*in);
    get_shell_counted(*counted);

    Output out[13];
    set_shell(out);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out[k].copied(), in->arg(37 + k)) << "argument " << k + 1;
    EXPECT_EQ(out[10].copied(), in->arg(47));  // V49
    EXPECT_EQ(out[11].copied(), Values{});     // V48, filled by no call
    EXPECT_EQ(out[12].copied(), in->arg(36));  // V11
    for (const auto& o : out) EXPECT_EQ(o.values[129], Output::untouched);

    LawCall law;
    law.law = 7;
    sigeps99c(law);
    Output after[13];
    set_shell(after);
    auto plus_one = [](Values v) {
        for (double& x : v) x += 1;
        return v;
    };
    for (int k = 0; k < 10; ++k) EXPECT_EQ(after[k].copied(), plus_one(in->arg(37 + k))) << "argument " << k + 1;
    EXPECT_EQ(after[10].copied(), plus_one(in->arg(47)));
    EXPECT_EQ(after[11].copied(), pattern(1000.0 * in->h[0]));
    EXPECT_EQ(after[12].copied(), plus_one(in->arg(36)));

    std::vector<double> v37(200, Output::untouched);
    set_shell_counted(v37.data(), 129);
    for (int k = 0; k < 129; ++k) EXPECT_EQ(v37[k], counted->arrays[5][k] + 1) << k;
    EXPECT_EQ(v37[129], Output::untouched);
}

struct CountCase {
    int count;
    int copied;
};

TEST_F(LawUserVarTest, CountedCopiesTakeAtMostTheRecordCapacity) {
    const CountCase cases[] = {{0, 0}, {-1, 0}, {3, 3}, {128, 128}, {129, 129}, {130, 129}, {200, 129}};
    Services::set_thread_index(counted_index);
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        // Old contents everywhere, then new values through pair 1 and the last pair only;
        // the arrays after them in the record (V23, V51; V23, V38) must keep theirs.
        auto old_fixed = std::make_unique<SolidInput>(8);
        auto old_counted = std::make_unique<SolidCounted>(9, 129);
        get_solid(*old_fixed);
        get_solid_counted(*old_counted);
        auto fresh = std::make_unique<SolidCounted>(10, 0);
        fresh->counts[0] = fresh->counts[15] = c.count;
        get_solid_counted(*fresh);
        auto solid = solid_record_seen();
        for (auto [v, pair, old] : {std::tuple{22, 1, old_counted->first(1)}, std::tuple{50, 16, old_counted->first(16)}}) {
            Values expected = old;
            for (int k = 0; k < c.copied; ++k) expected[k] = fresh->arrays[pair - 1][k];
            EXPECT_EQ(field(solid->v[v - 1]), expected) << "V" << v;
        }
        EXPECT_EQ(field(solid->v[22]), old_counted->first(2)) << "V23";
        EXPECT_EQ(field(solid->v[50]), old_fixed->arg(40)) << "V51";

        auto old_shell = std::make_unique<ShellInput>(11);
        auto old_shell_counted = std::make_unique<ShellCounted>(12, 129);
        get_shell(*old_shell);
        get_shell_counted(*old_shell_counted);
        auto fresh_shell = std::make_unique<ShellCounted>(13, 0);
        fresh_shell->counts[0] = fresh_shell->counts[5] = c.count;
        get_shell_counted(*fresh_shell);
        auto shell = shell_record_seen();
        for (auto [v, pair, old] :
             {std::tuple{22, 1, old_shell_counted->first(1)}, std::tuple{37, 6, old_shell_counted->first(6)}}) {
            Values expected = old;
            for (int k = 0; k < c.copied; ++k) expected[k] = fresh_shell->arrays[pair - 1][k];
            EXPECT_EQ(field(shell->v[v - 1]), expected) << "V" << v;
        }
        EXPECT_EQ(field(shell->v[22]), old_shell_counted->first(2)) << "V23";
        EXPECT_EQ(field(shell->v[37]), old_shell->arg(37)) << "V38";

        // Record to host: the host's values after the copied ones keep theirs.
        std::vector<double> host_values(200, Output::untouched);
        set_shell_counted(host_values.data(), c.count);
        for (int k = 0; k < 200; ++k) {
            const double expected = k < c.copied ? shell->v[36][k] : Output::untouched;
            EXPECT_EQ(host_values[k], expected) << k;
        }
    }
    EXPECT_TRUE(host().stop_codes().empty());
}

struct IndexCase {
    int writer, reader;
    bool same_record;
};

TEST_F(LawUserVarTest, ThreadIndexSelectsTheRecord) {
    const IndexCase cases[] = {
        {0, 1, true}, {-5, 1, true}, {1, 0, true}, {INT_MIN, 1, true}, {2, 3, false},
        {3, 2, false}, {1025, 1025, true}, {1024, 1025, false}, {1025, 1, false},
    };
    double seed = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE("written on " + std::to_string(c.writer) + ", read on " + std::to_string(c.reader));
        auto solid = std::make_unique<SolidInput>(seed++);
        auto shell = std::make_unique<ShellInput>(seed++);
        Services::set_thread_index(c.writer);
        get_solid(*solid);
        get_shell(*shell);
        Services::set_thread_index(c.reader);
        Output solid_out[13], shell_out[13];
        set_solid(solid_out);
        set_shell(shell_out);
        EXPECT_EQ(solid_out[0].copied() == solid->arg(40), c.same_record);
        EXPECT_EQ(shell_out[10].copied() == shell->arg(47), c.same_record);
    }
    EXPECT_TRUE(host().stop_codes().empty());
}

// Each index keeps one record of each kind for good, its own: 0 and below share index 1's,
// no two records overlap, and records of different indices lie at least 96 KB apart, so
// that threads copying into their neighbours' records do not slow each other down.
TEST_F(LawUserVarTest, EachIndexKeepsARecordOfItsOwn) {
    auto address_on = [&](int index, bool shell) {
        Services::set_thread_index(index);
        ArgumentTrace trace;
        LawCall law;
        law.law = 7;
        law.a2 = &trace;
        shell ? sigeps99c(law) : sigeps99(law);
        const int count = trace.count;
        EXPECT_EQ(count, shell ? 22 : 21);
        return reinterpret_cast<std::uintptr_t>(trace.args[count - 1]);
    };
    const int indices[] = {1, 2, 3, 17, 1024, 1025};
    std::vector<std::pair<std::uintptr_t, std::size_t>> records;
    for (bool shell : {false, true}) {
        const std::size_t size = shell ? sizeof(LawUserVarShell) : sizeof(LawUserVarSolid);
        const std::uintptr_t first = address_on(1, shell);
        EXPECT_EQ(address_on(0, shell), first);
        EXPECT_EQ(address_on(-5, shell), first);
        for (int index : indices) {
            const std::uintptr_t a = address_on(index, shell);
            EXPECT_EQ(address_on(index, shell), a) << index;
            EXPECT_EQ(a % alignof(LawUserVarSolid), 0u) << index;
            records.emplace_back(a, size);
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            const auto [a, a_size] = records[i];
            const auto [b, b_size] = records[j];
            EXPECT_TRUE(a + a_size <= b || b + b_size <= a) << "records " << i << " and " << j << " overlap";
            EXPECT_GE(a > b ? a - b : b - a, std::uintptr_t{96} << 10) << "records " << i << " and " << j;
        }
}

// A host fault, but not one to crash on: threads that report the same index at once, on
// its first call, all get the one record the index keeps, zero-filled (the probe law 23
// only reads it).
TEST_F(LawUserVarTest, ThreadsThatShareAnIndexOnItsFirstCallGetOneZeroRecord) {
    constexpr int threads = 8;
    std::vector<const void*> seen(threads);
    std::vector<int> zero(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            Services::set_thread_index(600);
            auto dump = std::make_unique<LawUserVarSolid>();
            std::memset(dump.get(), 0xff, sizeof *dump);
            ArgumentTrace trace;
            LawCall law;
            law.law = 23;
            law.a2 = &trace;
            law.a3 = dump.get();
            sigeps99(law);
            seen[t] = trace.count > 0 ? trace.args[trace.count - 1] : nullptr;
            const auto* bytes = reinterpret_cast<const unsigned char*>(dump.get());
            zero[t] = std::all_of(bytes, bytes + sizeof *dump, [](unsigned char b) { return b == 0; });
        });
    for (auto& th : pool) th.join();
    EXPECT_NE(seen[0], nullptr);
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
        EXPECT_TRUE(zero[t]) << "thread " << t;
    }
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(LawUserVarTest, IndexAboveTheStoreReportsAndCopiesNothing) {
    // Known contents in the last record and the first, to see that they stay.
    auto last_solid = std::make_unique<SolidInput>(40);
    auto last_shell = std::make_unique<ShellInput>(41);
    for (int index : {1025, 1}) {
        Services::set_thread_index(index);
        get_solid(*last_solid);
        get_shell(*last_shell);
    }
    RecordCalls r;
    for (int index : {1026, 4096, INT_MAX}) {
        for (const auto& call : calls(r)) {
            SCOPED_TRACE(std::string(call.name) + " on " + std::to_string(index));
            host().reset();
            Services::set_thread_index(index);
            zelhost::StdoutCapture capture;
            call.run();
            EXPECT_EQ(capture.finish(), no_record_report(index));
            EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
        }
    }
    EXPECT_TRUE(r.nothing_done());

    for (int index : {1025, 1}) {
        Services::set_thread_index(index);
        Output solid_out[13], shell_out[13];
        set_solid(solid_out);
        set_shell(shell_out);
        EXPECT_EQ(solid_out[0].copied(), last_solid->arg(40)) << index;
        EXPECT_EQ(shell_out[10].copied(), last_shell->arg(47)) << index;
    }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A record is taken from the heap on its index's first call. When the heap cannot give
// it, the call reports, asks the host to stop and does nothing else; an index that has
// its record goes on working without asking the heap for anything. Run in a child whose
// heap is used up: address space capped, then filled.
class LawUserVarHeapTest : public LawUserVarTest {
protected:
    // In the child: every call on an index of its own once the heap is used up; true when
    // each reported and stopped, nothing was done, and index 1's record still works.
    bool calls_without_heap() {
        auto kept = std::make_unique<SolidInput>(46);
        Services::set_thread_index(1);
        get_solid(*kept);
        RecordCalls r;
        const auto record_calls = calls(r);
        std::vector<std::pair<void*, std::size_t>> held;
        held.reserve(1 << 20);
        zeltest::cap_address_space(16ul << 20);
        for (std::size_t piece : {std::size_t{1} << 16, std::size_t{1} << 10})
            while (held.size() < held.capacity())
                if (void* p = std::malloc(piece)) held.emplace_back(p, piece); else break;
        // 64 KB back for the report and the test's own strings: less than a record.
        for (std::size_t freed = 0; freed < (std::size_t{1} << 16) && !held.empty(); held.pop_back()) {
            std::free(held.back().first);
            freed += held.back().second;
        }
        bool ok = true;
        int index = 900;
        for (const auto& call : record_calls) {
            host().reset();
            Services::set_thread_index(index);
            const char* kind = call.shell ? "SHELL" : "SOLID";
            zelhost::StdoutCapture capture;
            call.run();
            const std::string text = capture.finish();
            const std::string expected = std::string("** ERROR IN USER LIBRARY SDK\n NO MEMORY FOR THE ") + kind +
                                         " LAW USER VARIABLE RECORD OF THREAD INDEX " + std::to_string(index++) + "\n";
            if (text != expected || host().stop_codes() != std::vector<int>{2}) {
                std::fprintf(stderr, "%s: %s", call.name, text.c_str());
                ok = false;
            }
        }
        ok &= r.nothing_done();
        host().reset();
        Services::set_thread_index(1);
        record_calls[2].run();  // ENG_SET_LAW_USER_VAR on index 1
        ok &= r.out[0].copied() == kept->arg(40) && host().stop_codes().empty();
        return ok;
    }
};

TEST_F(LawUserVarHeapTest, RecordTheHeapCannotGiveStopsTheRun) {
    EXPECT_EXIT(std::exit(calls_without_heap() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
#else
TEST(LawUserVarHeapTest, RecordTheHeapCannotGiveStopsTheRun) {
    GTEST_SKIP() << "the address-space cap is POSIX setrlimit, and a sanitizer's runtime reserves more than the cap";
}
#endif

TEST_F(LawUserVarTest, SolidCountedSetReadsNothingAndHandsNothingBack) {
    Services::set_thread_index(16);
    auto in = std::make_unique<SolidInput>(50);
    get_solid(*in);
    for (int index : {16, 0, 1026}) {
        Services::set_thread_index(index);
        zelhost::StdoutCapture capture;
        set_solid_counted();
        EXPECT_EQ(capture.finish(), "");
    }
    // Also with the arguments a host may pass: none is read or written.
    auto f = entry<void(double*, int*)>("ENG_SET_LAW_USER_VAR_2");
    std::vector<double> values(200, Output::untouched);
    int count = 129;
    f(values.data(), &count);
    for (double x : values) EXPECT_EQ(x, Output::untouched);
    EXPECT_EQ(count, 129);
    EXPECT_TRUE(host().stop_codes().empty());
    Services::set_thread_index(16);
    Output out[13];
    set_solid(out);
    EXPECT_EQ(out[0].copied(), in->arg(40));
}

// One evaluation after the other on each of 16 threads at once, each thread with its own
// index: copy in, probe law 7 (solid) or 7C (shell), copy out; every result must be the
// thread's own.
TEST_F(LawUserVarTest, ManyThreadsAtOnceKeepToTheirOwnRecords) {
    constexpr int threads = 16, rounds = 40;
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const int index = t == threads - 1 ? 1025 : 100 + t;
            Services::set_thread_index(index);
            auto plus_one = [](Values v) {
                for (double& x : v) x += 1;
                return v;
            };
            for (int r = 0; r < rounds; ++r) {
                const double seed = 1000.0 * t + r;
                auto solid = std::make_unique<SolidInput>(seed);
                auto solid_counted = std::make_unique<SolidCounted>(seed, 129);
                get_solid(*solid);
                get_solid_counted(*solid_counted);
                ArgumentTrace trace;
                LawCall law;
                law.a2 = &trace;
                sigeps99(law);
                auto out = std::make_unique<Output[]>(13);
                set_solid(out.get());
                set_solid_counted();
                for (int k = 0; k < 12; ++k) failures[t] += out[k].copied() != plus_one(solid->arg(40 + k));
                failures[t] += out[12].copied() != pattern(1000.0 * solid->h[0]);

                auto shell = std::make_unique<ShellInput>(seed + 0.5);
                auto shell_counted = std::make_unique<ShellCounted>(seed + 0.5, 129);
                get_shell(*shell);
                get_shell_counted(*shell_counted);
                sigeps99c(law);
                auto shell_out = std::make_unique<Output[]>(13);
                set_shell(shell_out.get());
                for (int k = 0; k < 10; ++k) failures[t] += shell_out[k].copied() != plus_one(shell->arg(37 + k));
                failures[t] += shell_out[10].copied() != plus_one(shell->arg(47));
                failures[t] += shell_out[11].copied() != pattern(1000.0 * shell->h[0]);
                failures[t] += shell_out[12].copied() != plus_one(shell->arg(36));
                std::vector<double> v37(129);
                set_shell_counted(v37.data(), 129);
                for (int k = 0; k < 129; ++k) failures[t] += v37[k] != shell_counted->arrays[5][k] + 1;
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST(LawUserVarStore, RecordsAreZeroAtLoad) {
    // The default library: no test of this program writes its records.
    zeltest::load_library(ZELUSER_LIBRARY);
    void* set_solid = zeltest::load_library(ZELUSER_LIBRARY).symbol("ENG_SET_LAW_USER_VAR");
    void* set_shell = zeltest::load_library(ZELUSER_LIBRARY).symbol("ENG_SET_LAWC_USER_VAR");
    for (int index : {1, 500, 1025}) {
        Services::set_thread_index(index);
        Output solid[13], shell[13];
        zelhost::args::ENG_SET_LAW_USER_VAR a;
        zelhost::args::ENG_SET_LAWC_USER_VAR b;
        std::size_t k = 0;
        a.each([&](auto& field) { zelhost::point(field, solid[k++].values.data()); });
        k = 0;
        b.each([&](auto& field) { zelhost::point(field, shell[k++].values.data()); });
        a.call(set_solid);
        b.call(set_shell);
        for (int k = 0; k < 13; ++k) {
            EXPECT_EQ(solid[k].copied(), Values{}) << index;
            EXPECT_EQ(shell[k].copied(), Values{}) << index;
        }
    }
    Services::set_thread_index(1);
}

}  // namespace
