// Reliability cases that need POSIX processes, signals, mounts and /dev files: an SO
// listing killed, ended by exit, renamed away or written by eight processes at once; an SI
// file linked to /dev/zero; a read-only SO file; standard output on a full disk; the crash
// report with the held output and the host's own handler; memory kept after large calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reliability_fixture.hpp"

namespace {

using namespace zeltest;
using ::testing::ExitedWithCode;

// Runs `body` in a child process, killed after `kill_after_us` if that is not negative;
// returns its wait status.
template <class Body>
int in_child(Body body, int kill_after_us = -1) {
    // Text still buffered in stdio would be copied into the child, and a body that leaves through
    // exit would write it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child must never return into the test runner. Status 0 therefore means that the body
    // came back by itself, and a body that calls exit shows its own status instead.
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    // The delay counts from the fork, so a short one can fall before the body has begun. A child
    // that has already ended keeps its pid until the waitpid below, so the signal cannot reach
    // another process.
    if (kill_after_us >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(ReliabilityTest, AnSoListingKilledAtAnyMomentIsTheOldOneWholeOrAPrefixOfTheNewOne) {
    // Each line is 101 bytes with its newline, so the old file has 4,040,000 bytes and the new one
    // 2,020,000. With the new listing shorter, new lines followed by a rest of the old ones would
    // be a possible state, and the check rejects it.
    const std::string old_listing = listing(40000, "old"), new_listing = listing(20000, "new");
    write_file_bytes("SIkill_0029.scr", "write 20000 new\n");
    int prefixes = 0;
    for (int delay_us : {0, 100, 300, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 40000, 200000}) {
        write_file_bytes("SOkill_0029.scr", old_listing);
        const int status = in_child([&] { script("kill"); }, delay_us);
        const std::string got = read_file_bytes("SOkill_0029.scr");
        // An empty file and the complete new listing both count as prefixes.
        EXPECT_TRUE(got == old_listing || is_prefix(got, new_listing))
            << "killed after " << delay_us << " us (status " << status << "): " << got.size() << " bytes, "
            << (got.size() >= 100 ? got.substr(got.size() - 100) : got);
        // Counts the runs in which the kill came after the file had changed. If every child died
        // too early, the loop would pass without having tested anything.
        prefixes += got != old_listing;
    }
    EXPECT_GT(prefixes, 0) << "no kill fell after the first write";
}

TEST_F(ReliabilityTest, AnSoListingOfARoutineThatCallsExitIsTheOldOneWholeOrAPrefixOfTheNewOne) {
    const std::string old_listing = listing(3000, "old");
    // The listings are 1,010 and 202,000 bytes, both shorter than the 303,000 bytes of the old
    // one.
    for (int lines : {10, 2000}) {
        write_file_bytes("SOexit_0029.scr", old_listing);
        write_file_bytes("SIexit_0029.scr", "write " + std::to_string(lines) + " new\nexit 3\n");
        const int status = in_child([&] { script("exit"); });
        // Status 3 can only come from the routine's own exit; a body that returned would give 0.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        const std::string got = read_file_bytes("SOexit_0029.scr");
        EXPECT_TRUE(got == old_listing || is_prefix(got, listing(lines, "new")))
            << lines << " lines: " << got.size() << " bytes";
    }
}

TEST_F(ReliabilityTest, AnSoFileRenamedAwayMidCallGetsTheListingAndTheFileTakingItsNameIsLeftAlone) {
    write_file_bytes("SOmove_0029.scr", listing(50, "old"));
    // The second write comes after the name has passed to another file, so its lines must follow
    // the open file and not the name. The moved file ends with 15 lines, which also shows that the
    // rest of the 50 old ones was cut.
    script("move", "write 10 a\nrename SOmove_0029.scr moved.scr\ncreate SOmove_0029.scr other\nwrite 5 b\n");
    EXPECT_EQ(read_file_bytes("SOmove_0029.scr"), "other\n");
    EXPECT_EQ(read_file_bytes("moved.scr"), listing(10, "a") + listing(5, "b"));
}

TEST_F(ReliabilityTest, EightProcessesListingUnderOneNameLeaveOneWholeListing) {
    write_file_bytes("SIsame_0029.scr", "writepid 20000\n");
    write_file_bytes("SOsame_0029.scr", listing(9000, "old"));
    std::vector<pid_t> children;
    std::fflush(nullptr);
    // All children are started before the first wait, so that their calls can overlap. They read
    // the one SI file written above, hence the call without commands.
    for (int k = 0; k < 8; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            script("same");
            ::_exit(0);
        }
        children.push_back(pid);
    }
    bool matched = false;
    // Every child has to be finished before the file is read, since any of them could still be
    // writing to it.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string got = read_file_bytes("SOsame_0029.scr");
    // The pid in the tag makes the eight listings differ, while padding gives them all the same
    // length. Lines mixed from two processes would have the right size but equal none of the
    // candidates.
    for (pid_t pid : children) matched = matched || got == listing(20000, "P" + std::to_string(pid));
    EXPECT_TRUE(matched) << got.size() << " bytes, starting " << got.substr(0, 120);
}

TEST_F(ReliabilityTest, AnSiFileLinkedToDevZeroEndsWithTheReadErrorNamingTheFile) {
    // The device delivers zero bytes without end and never a newline, so the record has no end and
    // only the length cap stops the reading.
    ASSERT_EQ(::symlink("/dev/zero", "SIlong_0029.scr"), 0);
    EXPECT_EXIT(script("long"), ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIlong_0029.scr': cannot read: a record is longer than 1048576 "
                "bytes\n$");
}

TEST_F(ReliabilityTest, AReadOnlySoFileIsReportedBeforeTheRoutineRuns) {
#ifdef __linux__
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace here";
    std::filesystem::create_directory("SIro");
    std::filesystem::create_directory("SOro");
    // The touch comes first, so the file "ran" would exist even if the routine failed at its
    // write.
    write_file_bytes("SIro/x_0029.scr", "touch ran\nwrite 1 a\n");
    write_file_bytes("SOro/x_0029.scr", "old\n");
    // The mounts are made in the child of the death test and vanish with its namespace, so the
    // parent still sees a normal folder. Private propagation comes first to keep them from
    // spreading, then the folder is bound onto itself, because only a mount point can be remounted
    // read-only.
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
        // The descriptors themselves are replaced, so output that bypasses stdio is redirected
        // too. Status 99 marks a failed setup.
        if (full < 0 || err < 0 || ::dup2(full, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(99);
        script("full", "print 2 a\nwrite 1 x\n");
        // The SI file is still there, so this call prints to the full device again, yet the
        // message must appear only once.
        script("full");
    });
    // Lost standard output does not stop the run: both calls return, and the SO file below is
    // complete.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file_bytes("stderr.txt"), "zeluser: cannot write standard output: No space left on device\n");
    EXPECT_EQ(read_file_bytes("SOfull_0029.scr"), listing(1, "x"));
}

#ifdef __SANITIZE_THREAD__
// ThreadSanitizer's cleanup in the noexcept entry point reaches std::terminate with the
// routine's frames gone and without the exception at hand.
const std::string exception_report =
    "zeluser: a C++ exception left the user routine that ENG_USERINT calls for type 40, on thread index 3: its "
    "text is not at hand\n";
#else
const std::string exception_report =
    "zeluser: a C++ exception left USERINT7, the user routine that ENG_USERINT calls for type 40, on thread index 3: "
    "probe failure\n";
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;  // the sanitizer's own handler follows ours, with its exit
#else
constexpr bool sanitized = false;
#endif

// The status is the raw value from waitpid and has to be read with the WIF macros.
struct CrashRun {
    int status;
    std::string out, err;
};

class CrashReportTest : public ReliabilityTest {
protected:
    // ENG_USERINT type 40 on thread index 3 in a child whose standard output and error go to
    // files; USERINT7 prints " BEFORE" and then does `command`. On a new thread, the call is
    // the thread's first.
    CrashRun crash(const char* command, void (*host_setup)() = nullptr, bool on_new_thread = false) {
        const int status = in_child([&] {
            // Truncating on each run lets one test call crash several times without seeing output
            // of an earlier run.
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(99);
            // Set in the child's copy of the host only, so the parent's stop mode stays as it was.
            host().set_stop_mode(zelhost::StopMode::exit_process);
            // The setup runs before the table is handed over again, so a handler it installs is
            // already in place when the library receives its callbacks.
            if (host_setup) {
                host_setup();
                auto table = host().table();
                reinterpret_cast<void (*)(void**)>(symbol("set_callback"))(table.data());
            }
            if (on_new_thread)
                std::thread([&] { userint40(command); }).join();
            else
                userint40(command);
        });
        return {status, read_file_bytes("out.txt"), read_file_bytes("err.txt")};
    }
};

TEST_F(CrashReportTest, AFatalSignalInAUserRoutineWritesTheHeldOutputAndNamesTheCallThenTakesItsCourse) {
    struct Case {
        const char* command;
        int signal;
        std::string report;
        bool on_new_thread = false;  // the thread's first call makes its signal stack
    };
    const std::string where = " in USERINT7, the user routine that ENG_USERINT calls for type 40, on thread index 3\n";
    // A stack overflow leaves no room for a handler on the same stack, so its report needs a
    // separate signal stack. It is run on the main thread and on a new one because each thread
    // needs its own.
    for (const Case& c : {Case{"segv", SIGSEGV, "zeluser: signal SIGSEGV" + where},
                          Case{"overflow", SIGSEGV, "zeluser: signal SIGSEGV" + where},
                          Case{"overflow", SIGSEGV, "zeluser: signal SIGSEGV" + where, true},
                          Case{"abort", SIGABRT, "zeluser: signal SIGABRT" + where}}) {
        const CrashRun run = crash(c.command, nullptr, c.on_new_thread);
        EXPECT_EQ(run.out, " BEFORE\n") << c.command;
        // The sanitizer adds its own text and chooses how the process ends, so only the start of
        // the report and a status other than success can be checked.
        if (sanitized) {
            EXPECT_EQ(run.err.substr(0, c.report.size()), c.report) << c.command;
            EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << c.command;
        } else {
            EXPECT_EQ(run.err, c.report) << c.command;
            // Death by the signal itself shows that the report did not replace the signal's normal
            // effect with an exit.
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << c.command << ": " << run.status;
        }
    }
}

void host_segv_handler(int) {
    // Only write and _exit are used, as both may be called inside a signal handler. The size less
    // one leaves out the terminating zero.
    const char text[] = "host handler\n";
    if (::write(2, text, sizeof text - 1) < 0) ::_exit(8);
    ::_exit(7);
}

TEST_F(CrashReportTest, TheHostsOwnSignalHandlerRunsAfterTheReport) {
    if (sanitized) GTEST_SKIP() << "the sanitizer handles SIGSEGV itself";
    const CrashRun run = crash("segv", [] { std::signal(SIGSEGV, host_segv_handler); });
    EXPECT_EQ(run.out, " BEFORE\n");
    EXPECT_EQ(run.err,
              "zeluser: signal SIGSEGV in USERINT7, the user routine that ENG_USERINT calls for type 40, on thread index 3\n"
              "host handler\n");
    // Status 7 comes from the host's handler alone; the default action would have ended the
    // process by signal.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 7) << run.status;
}

TEST_F(CrashReportTest, AnExceptionLeavingAUserRoutineIsReportedWithItsTextAndStopsTheRunWith2) {
    const CrashRun run = crash("throw");
    EXPECT_EQ(run.out, " BEFORE\n");
    EXPECT_EQ(run.err, exception_report);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.status;
}

TEST_F(CrashReportTest, ARoutineThatCallsExitHasItsHeldOutputWrittenOut) {
    const CrashRun run = crash("exit");
    EXPECT_EQ(run.out, " BEFORE\n");
    EXPECT_EQ(run.err, "");
    // Status 5 shows that the routine's exit ended the process, since a return from the call would
    // have given 0.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 5) << run.status;
}

TEST_F(CrashReportTest, AProcessEndingWhileAnotherThreadHoldsOutputInARoutineWritesItOut) {
    // The host's stop service ends the process from one thread while a routine on another
    // holds a line.
    const int status = in_child([&] {
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0) ::_exit(99);
        // Detached because nothing waits for this routine to return; the loop below waits only
        // until the file "hanging" shows that it has got far enough.
        std::thread([&] { userint40("hang"); }).detach();
        while (!std::filesystem::exists("hanging")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Unlike _exit, this runs the exit handlers, and it does so while the other thread is
        // still inside its routine.
        std::exit(5);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
    EXPECT_EQ(read_file_bytes("out.txt"), " BEFORE\n");
}

// The second field of statm is the resident size in pages: with pages of 4096 bytes, 25600 pages
// give 102400 KiB. Where the file cannot be read the result is 0, so a difference of two readings
// is 0 as well. The only caller is left out of sanitizer builds, hence the attribute.
[[maybe_unused]] long resident_kib() {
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
    // Measured after a first small call, so that one-time costs of the library do not count as
    // growth.
    const long before = resident_kib();
    for (int index = 300; index < 500; ++index) {
        zelhost::Services::set_thread_index(index);
        ruser31(900, 1000);
        host().reset();  // the host's own record of the lines
    }
    const long grown_mib = (resident_kib() - before) / 1024;
    // The limit lies well above the expected 13 MB, to allow for the allocator, and far below the
    // roughly 172 MiB that 200 fully kept buffers would take.
    EXPECT_LT(grown_mib, 40) << "resident memory grew by " << grown_mib << " MiB";
#endif
}

}  // namespace
