// What a hostile host or a careless user routine does to the I/O layer, on every system:
// listings rerun, one thread index on two threads, thread indices past the fixed table and
// past the unit numbers, a record past the cap, a stop service that longjmps, a user routine
// that crashes or throws. The tests that need fork, kill, mounts or /dev files are in
// reliability_process_test.cpp.
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "reliability_fixture.hpp"
#include "core/reader_calls.hpp"

namespace {

using namespace zeltest;
using ::testing::ExitedWithCode;

TEST_F(ReliabilityTest, ARerunListingTheSameOrLessLeavesExactlyTheNewListing) {
    // A listing equal to the old one, a shorter one, one differing in its first byte, one
    // longer: the file is the new listing each time (as text: CR LF on Windows).
    struct Case {
        std::string old_listing, commands, expected;
    };
    const Case cases[] = {
        {listing(8, "x"), "write 8 x\n", listing(8, "x")},
        {listing(8, "x"), "write 3 x\n", listing(3, "x")},
        {listing(8, "x"), "write 3 y\n", listing(3, "y")},
        {listing(8, "x"), "write 9 x\n", listing(9, "x")},
        {listing(2000, "x"), "write 1500 x\nwrite 1 z\n", listing(1500, "x") + listing(1, "z")},
        {listing(8, "x"), "", listing(8, "x")},
    };
    for (const Case& c : cases) {
        zelhost::write_file("SOrerun_0029.scr", c.old_listing);
        script("rerun", c.commands);
        EXPECT_EQ(zelhost::read_file("SOrerun_0029.scr"), c.expected) << c.commands;
    }
}

TEST_F(ReliabilityTest, OneThreadIndexOnTwoThreadsAtOnceEndsWithAMessageNamingIt) {
    EXPECT_EXIT(
        {
            std::atomic<int> holder{0};
            std::atomic<int> second{2};
            std::thread first([&] {
                zelhost::Services::set_thread_index(5);
                userint41(&holder);
            });
            first.detach();
            while (holder.load() != 1) std::this_thread::yield();
            zelhost::Services::set_thread_index(5);
            userint41(&second);
        },
        ExitedWithCode(2),
        "^zeluser: I/O error on unit 310005 \\(scratch file\\): thread index 5 is in use on two threads at once: "
        "host_thread_index must give threads that run at the same time different indices\n$");
}

TEST_F(ReliabilityTest, FortyThreadsWithIndicesPastTheFixedTableEachKeepTheirOwnLines) {
    constexpr int threads = 40, calls = 30, base = 2000;
    // All forty units connected at once: each USERINT8 holds its own until all are held.
    {
        std::vector<std::atomic<int>> states(threads);
        std::vector<std::thread> holders;
        for (int t = 0; t < threads; ++t)
            holders.emplace_back([&, t] {
                zelhost::Services::set_thread_index(base + t);
                userint41(&states[std::size_t(t)]);
            });
        for (auto& state : states)
            while (state.load() != 1) std::this_thread::yield();
        for (auto& state : states) state.store(2);
        for (auto& th : holders) th.join();
        for (int t = 0; t < threads; ++t)
            EXPECT_EQ(zeltest::relayed(host().lines(), base + t),
                      (std::vector<zeltest::Line>{{"held", 4, 500, base + t}}));
        host().reset();
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            zelhost::Services::set_thread_index(base + t);
            for (int k = 0; k < calls; ++k) ruser31(2, 0, t);
        });
    for (auto& th : pool) th.join();
    const auto lines = host().lines();
    for (int t = 0; t < threads; ++t) {
        std::vector<std::string> want, got;
        for (int k = 0; k < calls; ++k) {
            for (int line = 0; line < 2; ++line)
                want.push_back(" RUSER31 UNIT " + i11(310000 + base + t) + " TAG " + i11(t) + " LINE " + i11(line));
            want.push_back("");
        }
        for (const auto& l : lines)
            if (l.thread_index == base + t) got.push_back(l.text);
        EXPECT_EQ(got, want) << "thread index " << base + t;
    }
}

TEST_F(ReliabilityTest, AThreadIndexWithoutAUnitNumberEndsWithAMessageNamingItAndTheLimit) {
    for (int index : {INT_MAX, 2147173648, -1}) {
        EXPECT_EXIT(
            {
                zelhost::Services::set_thread_index(index);
                ruser31(1);
            },
            ExitedWithCode(2),
            "^zeluser: thread index " + std::to_string(index) +
                " from host_thread_index is outside 0..2147173647, the indices whose engine scratch unit 310000 "
                "\\+ index has a number\n$");
    }
    zelhost::Services::set_thread_index(2147173647);
    ruser31(1);
    EXPECT_EQ(host().lines().size(), 2u);
}

TEST_F(ReliabilityTest, AnSiRecordPastOneMebibyteEndsWithTheReadErrorNamingTheFile) {
    write_file_bytes("SIcap_0029.scr", std::string(1 << 20, 'a') + "\n" + "write 1 ok\n");
    script("cap");
    EXPECT_EQ(zelhost::read_file("SOcap_0029.scr"), listing(1, "ok"));
    const std::string message =
        "^zeluser: I/O error on unit 30, file 'SIlong_0029.scr': cannot read: a record is longer than 1048576 "
        "bytes\n$";
    write_file_bytes("SIlong_0029.scr", std::string((1 << 20) + 1, 'a') + "\n");
    EXPECT_EXIT(script("long"), ExitedWithCode(2), message);
}

// A host whose stop service leaves by longjmp, as some do.
std::jmp_buf stop_jump;
void jumping_stop(int*) { std::longjmp(stop_jump, 1); }

TEST_F(ReliabilityTest, AfterAStopServiceThatLongjmpsTheNextCallStillWritesItsOutputAtItsReturn) {
    // ST_LECM from one place of the host, as a host's loop over its options calls it: law 29
    // (LECM29 traces), law 30 (an empty slot: the report and host_stop).
    auto lecm = [&](int law) {
        zelhost::LawReaderCall reader(law, "stop", 10);
        zelhost::args::ST_LECM a = reader.arguments();
        if (setjmp(stop_jump) == 0) a.call(symbol(a.entry_name));
    };
    write_file_bytes("SIstop_0029.scr", "             210000.                 0.3\n");
    write_file_bytes("SIstop_0030.scr", "1.0\n");
    zelhost::StdoutCapture first;
    lecm(29);
    const std::string trace = first.finish();
    ASSERT_NE(trace, "");

    auto table = host().table();
    table[58] = reinterpret_cast<void*>(&jumping_stop);
    auto set_callback = reinterpret_cast<void (*)(void**)>(symbol("set_callback"));
    set_callback(table.data());
    zelhost::StdoutCapture stopped;
    lecm(30);
    // What the routine printed before the stop service is out already.
    EXPECT_EQ(stopped.finish(), zeltest::missing_routine_report("/MAT/USER2"));
    auto normal = host().table();
    set_callback(normal.data());

    zelhost::StdoutCapture after;
    lecm(29);
    EXPECT_EQ(after.finish(), trace) << "the call's output is still held";
}

TEST_F(ReliabilityTest, AnOldSoFilePastFourGibibytesIsCutToTheNewListing) {
    // Sparse: the old listing, then a hole up to 5 GiB. Offsets and sizes past 2 and 4 GiB
    // go through the same code on every system (a 32-bit long on Windows once cut them).
    const std::string old_start = listing(3, "x");
    for (const char* commands : {"write 2 x\n", "write 2 y\n"}) {
        {
            std::ofstream old("SObig_0029.scr", std::ios::binary | std::ios::trunc);
            old << old_start;
            old.seekp(std::streamoff(5) << 30);
            old << "\n";
        }
        ASSERT_EQ(std::filesystem::file_size("SObig_0029.scr"), (std::uintmax_t(5) << 30) + 1);
        script("big", commands);
        EXPECT_EQ(zelhost::read_file("SObig_0029.scr"), listing(2, commands[8] == 'x' ? "x" : "y")) << commands;
    }
}

const std::string where = "USERINT7, the user routine that ENG_USERINT calls for type 40, on thread index 3";

TEST_F(ReliabilityTest, AFaultInAUserRoutineIsReportedWithTheCall) {
    // Then the fault takes its course: the default action, the host's handler or the
    // sanitizer's report.
#ifdef _WIN32
    EXPECT_EXIT(userint40("segv"), ExitedWithCode(static_cast<int>(0xC0000005)),
                "^zeluser: access violation in " + where + "\r?\n");
#else
    EXPECT_DEATH(userint40("segv"), "^zeluser: signal SIGSEGV in " + where + "\n");
#endif
}

TEST_F(ReliabilityTest, AnExceptionLeavingAUserRoutineIsReportedThenTheRunStopsWith2) {
    host().set_stop_mode(zelhost::StopMode::exit_process);
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer's cleanup leaves neither the routine's frames nor the exception.
    const std::string report = "the user routine that ENG_USERINT calls for type 40, on thread index 3: its text is not at hand";
#else
    const std::string report = where + ": probe failure";
#endif
    EXPECT_EXIT(userint40("throw"), ExitedWithCode(2), "^zeluser: a C\\+\\+ exception left " + report + "\r?\n$");
}

}  // namespace
