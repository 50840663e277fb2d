// Faults and bad input around the I/O layer: a full disk or a failing write on the SO file
// and on a scratch spill, an SI file that disappears or is a directory, a host that returns
// from host_stop, the scratch spill past its memory limit, and records holding NUL or
// carriage return characters. The library either finishes normally or ends the process
// with status 2 and the I/O layer's message naming the unit, the file and the reason.
#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library_test.hpp"
#include "core/entry_args.hpp"
#include "core/reader_calls.hpp"

namespace {

namespace args = zelhost::args;
using zelhost::read_file;
using zelhost::write_file;
using ::testing::ExitedWithCode;

std::string fields(const std::string& a, const std::string& b = "") {
    return std::string(20 - a.size(), ' ') + a + (b.empty() ? "" : std::string(20 - b.size(), ' ') + b) + "\n";
}

int open_descriptors() {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

// Whether this process may make a mount namespace of its own with a small tmpfs in it.
bool can_mount() {
#ifdef __linux__
    static const bool yes = std::system("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1") == 0;
    return yes;
#else
    return false;
#endif
}

// In a death test's child: a private mount namespace and a tmpfs of `bytes` on `where`.
void mount_small_tmpfs(const char* where, const char* size) {
#ifdef __linux__
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", where, "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
        std::fprintf(stderr, "cannot mount\n");
        std::_Exit(99);
    }
#endif
}

class FaultTest : public zeltest::LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
    void* symbol(const char* name) { return zeltest::load_library(library_path()).symbol(name); }

    // ST_LECM for law 29 under `root`; returns UPARAM(4) (E) and sets nuparam.
    double lecm29(const std::string& root, int* nuparam = nullptr) {
        zelhost::LawReaderCall c(29, root, 10, -1.0);
        c.arguments().call(symbol("ST_LECM"));
        if (nuparam) *nuparam = c.nuparam;
        return c.uparam[3];
    }

    // ENG_RUSER of type 31 on the given thread index: RUSER31 writes `count` lines.
    void ruser31(int count, int length, int last) {
        std::int32_t request[4] = {count, 7, length, last};
        std::vector<double> unread(64, 0.0);
        int type = 31;
        args::ENG_RUSER a(unread.data());
        a.spring_type = &type;
        a.a1 = request;
        a.call(symbol("ENG_RUSER"));
    }
};

TEST_F(FaultTest, ASoFileOnADeviceThatIsFullEndsWithTheWriteError) {
    write_file("SIfull_0029.scr", fields("210000.", "0.3"));
    ASSERT_EQ(::symlink("/dev/full", "SOfull_0029.scr"), 0);
    EXPECT_EXIT(lecm29("full"), ExitedWithCode(2),
                "^zeluser: I/O error on unit 31, file 'SOfull_0029.scr': cannot write: No space left on device\n$");
}

TEST_F(FaultTest, ASoFileOnAFullFileSystemEndsWithTheWriteError) {
    if (!can_mount()) GTEST_SKIP() << "no mount namespace here";
    std::filesystem::create_directory("small");
    EXPECT_EXIT(
        {
            mount_small_tmpfs("small", "64k");
            if (::chdir("small") != 0) std::_Exit(98);
            write_file("SIdisk_0029.scr", fields("210000.", "0.3"));
            // Fill the file system up, then list into it.
            std::FILE* filler = std::fopen("filler", "wb");
            std::vector<char> block(4096, 'f');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
            }
            std::fclose(filler);
            lecm29("disk");
        },
        ExitedWithCode(2), "^zeluser: I/O error on unit 31, file 'SOdisk_0029.scr': cannot write: No space left on device\n$");
}

TEST_F(FaultTest, AScratchSpillOnAFullTemporaryDirectoryEndsWithTheWriteError) {
    if (!can_mount()) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EXIT(
        {
            mount_small_tmpfs("/tmp", "1m");
            ruser31(17 * 1024, 1024, -1);  // 17 MiB: past the 16 MiB held in memory
        },
        ExitedWithCode(2),
        "^zeluser: I/O error on unit 310001 \\(scratch file\\): cannot write the scratch unit's temporary file: No "
        "space left on device\n$");
}

TEST_F(FaultTest, TheScratchSpillRelaysEveryLineInOrderAndKeepsNoFile) {
    struct Case {
        int count, length, last;
        std::string what;
    };
    // Lines of 1024 characters (cut to 500 on the relay), and lines ending in a carriage
    // return or holding a NUL: read back from the spill file exactly as from memory.
    for (const Case& c : {Case{17 * 1024, 1024, -1, "long lines"}, Case{180 * 1024, 100, '\r', "carriage returns"},
                          Case{180 * 1024, 100, '\0', "NUL characters"}}) {
        host().reset();
        const int descriptors = open_descriptors();
        ruser31(c.count, c.length, c.last);
        const auto lines = host().lines();
        ASSERT_EQ(lines.size(), std::size_t(c.count) + 1) << c.what;
        for (int k = 0; k < c.count; ++k) {
            std::string want = std::to_string(k);
            want = "L" + std::string(8 - want.size(), '0') + want;
            want.resize(std::size_t(c.length), 'x');
            if (c.last >= 0) want.back() = static_cast<char>(c.last);
            if (want.size() > 500) want.resize(500);
            ASSERT_EQ(lines[std::size_t(k)].text, want) << c.what << ", line " << k;
            ASSERT_EQ(lines[std::size_t(k)].length, int(want.size())) << c.what << ", line " << k;
        }
        EXPECT_EQ(lines.back().text, "") << c.what;
        EXPECT_EQ(open_descriptors(), descriptors) << c.what << ": the spill file is still open";
    }
}

TEST_F(FaultTest, AnSiRecordWithANulCharacterIsABadValueNotATruncatedOne) {
    // The record holds "1.5   ", a NUL and blanks: not a number, as the runtime says.
    write_file("SInul_0029.scr", std::string("   1.5   \0          ", 20) + fields("0.3"));
    EXPECT_EXIT(lecm29("nul"), ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SInul_0029.scr': Bad value during floating point read\n$");
}

TEST_F(FaultTest, RecordsHoldingNulCharactersAreReadWhole) {
    // LECSEN_USR2 of the probe build echoes every SI record into the SO file.
    write_file("SInul_0030.scr", std::string("a\0b\nc\n", 6));
    lecsen(30, "nul", 3);
    EXPECT_EQ(read_file("SOnul_0030.scr"), std::string("> a\0b\n> c\n", 10));
}

TEST_F(FaultTest, AFailureAfterManyStarterCallsNamesTheFileOfThisCall) {
    // The unit table must not name the SI file of an earlier call in the message.
    EXPECT_EXIT(
        {
            for (int k = 0; k < 40; ++k) {
                const std::string root = "r" + std::to_string(k);
                write_file("SI" + root + "_0029.scr", fields("210000.", "0.3"));
                if (lecm29(root) != 210000.0) std::_Exit(3);
            }
            write_file("SIbad_0029.scr", fields("21O000.", "0.3"));
            lecm29("bad");
        },
        ExitedWithCode(2), "^zeluser: I/O error on unit 30, file 'SIbad_0029.scr': Bad value during floating point read\n$");
}

TEST_F(FaultTest, AnSiFileThatDisappearsBetweenCallsEndsTheNextCallWithTheOpenError) {
    write_file("SIgone_0029.scr", fields("210000.", "0.3"));
    EXPECT_EQ(lecm29("gone"), 210000.0);
    std::remove("SIgone_0029.scr");
    EXPECT_EXIT(lecm29("gone"), ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIgone_0029.scr': cannot open for reading: No such file or "
                "directory\n$");
}

TEST_F(FaultTest, AnSiFileThatIsMissingOrADirectoryEndsWithTheOpenOrReadError) {
    EXPECT_EXIT(lecm29("missing"), ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SImissing_0029.scr': cannot open for reading: No such file or "
                "directory\n$");
    std::filesystem::create_directory("SIdir_0029.scr");
    EXPECT_EXIT(lecm29("dir"), ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'SIdir_0029.scr': cannot read: Is a directory\n$");
}

TEST_F(FaultTest, AHostThatReturnsFromHostStopGetsControlBackAndTheUnitsClosed) {
    // LECM30 is an empty slot: the report, host_stop(2), and back to the starter.
    write_file("SIstop_0030.scr", fields("1.0"));
    std::vector<double> unread(16, 0.0);
    zelhost::LawReaderCall c(30, "stop", 10, -1.0);
    zelhost::StdoutCapture capture;
    c.arguments().call(symbol("ST_LECM"));
    EXPECT_EQ(capture.finish(), zeltest::missing_routine_report("/MAT/USER2"));
    EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
    EXPECT_EQ(c.uparam, std::vector<double>(10, -1.0));
    // Units 30 and 31 are free again: the next starter call reads and lists normally.
    write_file("SIafter_0029.scr", fields("210000.", "0.3"));
    int nuparam = 0;
    EXPECT_EQ(lecm29("after", &nuparam), 210000.0);
    EXPECT_EQ(nuparam, 5);
    // The same on the engine side, where the relay still runs after the stop request.
    host().reset();
    int spring = 29;
    args::ENG_RUSER r(unread.data());
    r.spring_type = &spring;
    zelhost::StdoutCapture engine_capture;
    r.call(symbol("ENG_RUSER"));
    EXPECT_EQ(engine_capture.finish(), zeltest::missing_routine_report("USER SPRING"));
    EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
    ruser31(2, 0, -1);
    EXPECT_EQ(host().lines().size(), 3u);
}

}  // namespace
