// What a hostile host or a careless user routine does to the I/O layer: a process killed or
// ending while it lists, an SO file renamed away mid-call, eight processes on one SO name,
// one thread index on two threads, thread indices past the fixed table and past the unit
// numbers, an endless SI record, a read-only SO file, memory kept after large calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "library_test.hpp"
#include "zelhost/call.hpp"

namespace {

using zelhost::read_file_bytes;
using zelhost::write_file_bytes;
using ::testing::ExitedWithCode;

// What LECSEN_USR1's "write N TAG" lists.
std::string listing(int count, const std::string& tag) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        std::string line = tag + " " + std::to_string(k);
        line.resize(100, '.');
        out += line + "\n";
    }
    return out;
}

bool is_prefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The list-directed integer field: right-aligned in 11 characters.
std::string i11(long long v) {
    std::string s = std::to_string(v);
    return std::string(11 - s.size(), ' ') + s;
}

class ReliabilityTest : public zeltest::LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
    void* symbol(const char* name) { return zeltest::load_library(library_path()).symbol(name); }

    // ST_LECSEN type 29: LECSEN_USR1 runs the commands of SI<root>_0029.scr.
    void script(const std::string& root) {
        int type = 29, length = static_cast<int>(root.size());
        reinterpret_cast<void (*)(int*, char*, int*)>(symbol("ST_LECSEN"))(&type, const_cast<char*>(root.c_str()),
                                                                             &length);
    }
    void script(const std::string& root, const std::string& commands) {
        write_file_bytes("SI" + root + "_0029.scr", commands);
        script(root);
    }

    // ENG_RUSER of type 31: RUSER31 writes `count` lines (of `length` characters, or
    // list-directed ones naming the unit and `tag` when 0), then an empty one.
    void ruser31(int count, int length = 0, int tag = 7) {
        std::int32_t request[4] = {count, tag, length, -1};
        std::vector<double> unread(64, 0.0);
        int type = 31;
        zelhost::Arguments<28> a(unread.data());
        a[1] = &type;
        a[2] = request;
        a.call(symbol("ENG_RUSER"));
    }

    // ENG_USERINT of type 41: USERINT8 holds the thread's scratch unit until `state` is 2.
    void userint41(std::atomic<int>* state) {
        int type = 41;
        void* unused = nullptr;
        reinterpret_cast<void (*)(int*, void*, void*, void*, void*, void*)>(symbol("ENG_USERINT"))(
            &type, state, &unused, &unused, &unused, &unused);
    }

    // Runs `body` in a child process; returns its wait status.
    template <class Body>
    int in_child(Body body, int kill_after_us = -1) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::_exit(0);
        }
        if (kill_after_us >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(ReliabilityTest, AnSoListingKilledAtAnyMomentIsTheOldOneWholeOrAPrefixOfTheNewOne) {
    const std::string old_listing = listing(40000, "old"), new_listing = listing(20000, "new");
    write_file_bytes("SIkill_0029.scr", "write 20000 new\n");
    int prefixes = 0;
    for (int delay_us : {0, 100, 300, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 40000, 200000}) {
        write_file_bytes("SOkill_0029.scr", old_listing);
        const int status = in_child([&] { script("kill"); }, delay_us);
        const std::string got = read_file_bytes("SOkill_0029.scr");
        EXPECT_TRUE(got == old_listing || is_prefix(got, new_listing))
            << "killed after " << delay_us << " us (status " << status << "): " << got.size() << " bytes, "
            << (got.size() >= 100 ? got.substr(got.size() - 100) : got);
        prefixes += got != old_listing;
    }
    EXPECT_GT(prefixes, 0) << "no kill fell after the first write";
}

TEST_F(ReliabilityTest, AnSoListingOfARoutineThatCallsExitIsTheOldOneWholeOrAPrefixOfTheNewOne) {
    const std::string old_listing = listing(3000, "old");
    for (int lines : {10, 2000}) {
        write_file_bytes("SOexit_0029.scr", old_listing);
        write_file_bytes("SIexit_0029.scr", "write " + std::to_string(lines) + " new\nexit 3\n");
        const int status = in_child([&] { script("exit"); });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        const std::string got = read_file_bytes("SOexit_0029.scr");
        EXPECT_TRUE(got == old_listing || is_prefix(got, listing(lines, "new")))
            << lines << " lines: " << got.size() << " bytes";
    }
}

TEST_F(ReliabilityTest, AnSoFileRenamedAwayMidCallGetsTheListingAndTheFileTakingItsNameIsLeftAlone) {
    write_file_bytes("SOmove_0029.scr", listing(50, "old"));
    script("move", "write 10 a\nrename SOmove_0029.scr moved.scr\ncreate SOmove_0029.scr other\nwrite 5 b\n");
    EXPECT_EQ(read_file_bytes("SOmove_0029.scr"), "other\n");
    EXPECT_EQ(read_file_bytes("moved.scr"), listing(10, "a") + listing(5, "b"));
}

TEST_F(ReliabilityTest, EightProcessesListingUnderOneNameLeaveOneWholeListing) {
    write_file_bytes("SIsame_0029.scr", "writepid 20000\n");
    write_file_bytes("SOsame_0029.scr", listing(9000, "old"));
    std::vector<pid_t> children;
    std::fflush(nullptr);
    for (int k = 0; k < 8; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            script("same");
            ::_exit(0);
        }
        children.push_back(pid);
    }
    bool matched = false;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string got = read_file_bytes("SOsame_0029.scr");
    for (pid_t pid : children) matched = matched || got == listing(20000, "P" + std::to_string(pid));
    EXPECT_TRUE(matched) << got.size() << " bytes, starting " << got.substr(0, 120);
}

TEST_F(ReliabilityTest, ARerunListingTheSameOrLessLeavesExactlyTheNewListing) {
    // A listing equal to the old one, a shorter one, one differing in its first byte, one
    // longer: the file is the new listing each time.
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
        write_file_bytes("SOrerun_0029.scr", c.old_listing);
        script("rerun", c.commands);
        EXPECT_EQ(read_file_bytes("SOrerun_0029.scr"), c.expected) << c.commands;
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
    EXPECT_EQ(read_file_bytes("SOcap_0029.scr"), listing(1, "ok"));
    const std::string message =
        "^zeluser: I/O error on unit 30, file 'SIlong_0029.scr': cannot read: a record is longer than 1048576 "
        "bytes\n$";
    write_file_bytes("SIlong_0029.scr", std::string((1 << 20) + 1, 'a') + "\n");
    EXPECT_EXIT(script("long"), ExitedWithCode(2), message);
    std::filesystem::remove("SIlong_0029.scr");
    ASSERT_EQ(::symlink("/dev/zero", "SIlong_0029.scr"), 0);
    EXPECT_EXIT(script("long"), ExitedWithCode(2), message);
}

TEST_F(ReliabilityTest, AReadOnlySoFileIsReportedBeforeTheRoutineRuns) {
#ifdef __linux__
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace here";
    std::filesystem::create_directory("SIro");
    std::filesystem::create_directory("SOro");
    write_file_bytes("SIro/x_0029.scr", "touch ran\nwrite 1 a\n");
    write_file_bytes("SOro/x_0029.scr", "old\n");
    EXPECT_EXIT(
        {
            // A read-only view of the folder, for root too.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("SOro", "SOro", nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, "SOro", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                std::_Exit(99);
            script("ro/x");
        },
        ExitedWithCode(2),
        "^zeluser: I/O error on unit 31, file 'SOro/x_0029.scr': cannot open for reading and writing: Read-only "
        "file system\n$");
    EXPECT_FALSE(std::filesystem::exists("ran")) << "the routine ran";
    EXPECT_EQ(read_file_bytes("SOro/x_0029.scr"), "old\n");
#else
    GTEST_SKIP() << "needs Linux mount namespaces";
#endif
}

TEST_F(ReliabilityTest, AStandardOutputOnAFullDiskIsReportedOnceOnStandardError) {
    const int status = in_child([&] {
        const int full = ::open("/dev/full", O_WRONLY), err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (full < 0 || err < 0 || ::dup2(full, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(99);
        script("full", "print 2 a\nwrite 1 x\n");
        script("full");
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file_bytes("stderr.txt"), "zeluser: cannot write standard output: No space left on device\n");
    EXPECT_EQ(read_file_bytes("SOfull_0029.scr"), listing(1, "x"));
}

// A host whose stop service leaves by longjmp, as some do.
std::jmp_buf stop_jump;
void jumping_stop(int*) { std::longjmp(stop_jump, 1); }

TEST_F(ReliabilityTest, AfterAStopServiceThatLongjmpsTheNextCallStillWritesItsOutputAtItsReturn) {
    // ST_LECM from one place of the host, as a host's loop over its options calls it: law 29
    // (LECM29 traces), law 30 (an empty slot: the report and host_stop).
    std::vector<double> unread(16, 0.0), uparam(10, 0.0);
    int maxuparam = 10, nuparam = 0, a6 = 0, a9 = 0;
    double a10 = 0;
    auto lecm = [&](int law) {
        int length = 4;
        zelhost::Arguments<11> a(unread.data());
        a[1] = &law;
        a[2] = const_cast<char*>("stop");
        a[3] = &length;
        a[4] = uparam.data();
        a[5] = &maxuparam;
        a[6] = &nuparam;
        a[7] = &a6;
        a[10] = &a9;
        a[11] = &a10;
        if (setjmp(stop_jump) == 0) a.call(symbol("ST_LECM"));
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;  // the sanitizer's own handler follows ours, with its exit
#else
constexpr bool sanitized = false;
#endif

struct CrashRun {
    int status;
    std::string out, err;
};

class CrashReportTest : public ReliabilityTest {
protected:
    // ENG_USERINT type 40 on thread index 3 in a child whose standard output and error go to
    // files; USERINT7 prints " BEFORE" and then does `command`.
    CrashRun crash(const char* command, void (*host_setup)() = nullptr) {
        const int status = in_child([&] {
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(99);
            host().set_stop_mode(zelhost::StopMode::exit_process);
            if (host_setup) {
                host_setup();
                auto table = host().table();
                reinterpret_cast<void (*)(void**)>(symbol("set_callback"))(table.data());
            }
            zelhost::Services::set_thread_index(3);
            int type = 40;
            void* unused = nullptr;
            reinterpret_cast<void (*)(int*, const void*, void*, void*, void*, void*)>(symbol("ENG_USERINT"))(
                &type, command, &unused, &unused, &unused, &unused);
        });
        return {status, read_file_bytes("out.txt"), read_file_bytes("err.txt")};
    }
};

TEST_F(CrashReportTest, AFatalSignalInAUserRoutineWritesTheHeldOutputAndNamesTheCallThenTakesItsCourse) {
    struct Case {
        const char* command;
        int signal;
        std::string report;
    };
    const std::string where = " in the user routine that ENG_USERINT calls for type 40, on thread index 3\n";
    for (const Case& c : {Case{"segv", SIGSEGV, "zeluser: signal SIGSEGV" + where},
                          Case{"overflow", SIGSEGV, "zeluser: signal SIGSEGV" + where},
                          Case{"abort", SIGABRT, "zeluser: signal SIGABRT" + where}}) {
        const CrashRun run = crash(c.command);
        EXPECT_EQ(run.out, " BEFORE\n") << c.command;
        if (sanitized) {
            EXPECT_EQ(run.err.substr(0, c.report.size()), c.report) << c.command;
            EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << c.command;
        } else {
            EXPECT_EQ(run.err, c.report) << c.command;
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << c.command << ": " << run.status;
        }
    }
}

void host_segv_handler(int) {
    const char text[] = "host handler\n";
    if (::write(2, text, sizeof text - 1) < 0) ::_exit(8);
    ::_exit(7);
}

TEST_F(CrashReportTest, TheHostsOwnSignalHandlerRunsAfterTheReport) {
    if (sanitized) GTEST_SKIP() << "the sanitizer handles SIGSEGV itself";
    const CrashRun run = crash("segv", [] { std::signal(SIGSEGV, host_segv_handler); });
    EXPECT_EQ(run.out, " BEFORE\n");
    EXPECT_EQ(run.err,
              "zeluser: signal SIGSEGV in the user routine that ENG_USERINT calls for type 40, on thread index 3\n"
              "host handler\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 7) << run.status;
}

TEST_F(CrashReportTest, AnExceptionLeavingAUserRoutineIsReportedWithItsTextAndStopsTheRunWith2) {
    const CrashRun run = crash("throw");
    EXPECT_EQ(run.out, " BEFORE\n");
    EXPECT_EQ(run.err,
              "zeluser: a C++ exception left the user routine that ENG_USERINT calls for type 40, on thread index 3: "
              "probe failure\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.status;
}

TEST_F(CrashReportTest, ARoutineThatCallsExitHasItsHeldOutputWrittenOut) {
    const CrashRun run = crash("exit");
    EXPECT_EQ(run.out, " BEFORE\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 5) << run.status;
}

long resident_kib() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(ReliabilityTest, ALargeCallOnManyThreadIndicesKeepsOnlyASmallBufferEach) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory for their checks";
#else
    // One call of 0.9 MB on each of 200 indices: 64 KiB each stay, about 13 MB, not 200 MB.
    ruser31(1);
    const long before = resident_kib();
    for (int index = 300; index < 500; ++index) {
        zelhost::Services::set_thread_index(index);
        ruser31(900, 1000);
        host().reset();  // the host's own record of the lines
    }
    const long grown_mib = (resident_kib() - before) / 1024;
    EXPECT_LT(grown_mib, 40) << "resident memory grew by " << grown_mib << " MiB";
#endif
}

}  // namespace
