// The numbered user laws 1 to 99: the law dispatch ENG_SIGEPS99 / ENG_SIGEPS99C with its
// scratch array, the reader dispatch ST_LECM99 and the starter user buffer it shares with
// ST_GET_USERBUF_VAR; the empty slots through the library, the argument lists through
// the probe build.
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "user_law_support.hpp"

namespace {

using namespace zeltest;
using zelhost::file_exists;
using zelhost::read_file;
using zelhost::write_file;

// Calls the user-law entry points with argument lists whose pointers lead to cells the test owns,
// then compares the printed report, the host's stop codes and, under the probe build, the
// addresses each law received. UserLawSlotTest and UserReaderTest use the default library of
// LibraryTest, where a slot answers with a missing-routine report; UserLawDispatchTest and
// ProbeReaderTest load the probe library instead. Tests that look at a thread's record set the
// thread index before the calls, and a reader's SI file has to be written before the call, because
// a missing one ends the process.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// ---- empty slots of the library ----

class UserLawSlotTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
    }
    // Every argument but the element count and the law number points to a cell of its own.
    template <class Args>
    void call(int law, int nel) {
        // Only the solid list gets an element count, so with ENG_SIGEPS99C the parameter nel has
        // no effect.
        constexpr bool solid = std::is_same_v<Args, zelhost::args::ENG_SIGEPS99>;
        std::array<double, Args::argument_count> cells;
        // The value -1 marks a cell as untouched, so a write through one of the pointers shows up
        // in the check below.
        cells.fill(-1.0);
        Args a;
        std::size_t k = 0;
        // This loop sets every field, so the element count and the law number have to be assigned
        // after it or they would be overwritten.
        a.each([&](auto& field) { zelhost::point(field, &cells[k++]); });
        if constexpr (solid) a.nel = &nel;
        a.law = &law;
        // The qualification is needed because the member template of the same name hides the base
        // class's call.
        LibraryTest::call(a);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            // Index 3 is the law number and index 0 of the solid list the element count; both
            // fields were redirected to the parameters, so their cells take no part in the call.
            const bool read_by_library = k == 3 || (solid && k == 0);
            if (!read_by_library) {
                EXPECT_EQ(cells[k], -1.0) << "argument " << k + 1;
            }
        }
    }
};

TEST_F(UserLawSlotTest, EveryUserLawSlotReportsItsOption) {
    for (int law = 1; law <= 99; ++law) {
        for (bool shell : {false, true}) {
            // Without the reset the stop codes of earlier laws would pile up and the comparison
            // with a single 2 would fail.
            host().reset();
            zelhost::StdoutCapture capture;
            shell ? call<zelhost::args::ENG_SIGEPS99C>(law, 3) : call<zelhost::args::ENG_SIGEPS99>(law, 3);
            // The number is padded to two digits: law 7 is expected as /MAT/USER07 - SOLID and
            // /MAT/USER07 - SHELL.
            EXPECT_EQ(capture.finish(),
                      missing_routine_report("/MAT/USER" + two_digits(law) + (shell ? " - SHELL" : " - SOLID")))
                << "law " << law;
            EXPECT_EQ(host().stop_codes(), std::vector<int>{2}) << "law " << law;
        }
    }
}

TEST_F(UserLawSlotTest, AnEmptyGroupStillReachesTheScratchLaws) {
    // In the solid call these two laws take a scratch array sized by nel, so zero and a negative
    // count must neither fail that allocation nor skip the law.
    for (int law : {24, 44}) {
        for (int nel : {0, -4}) {
            host().reset();
            zelhost::StdoutCapture capture;
            call<zelhost::args::ENG_SIGEPS99>(law, nel);
            EXPECT_EQ(capture.finish(), missing_routine_report("/MAT/USER" + std::to_string(law) + " - SOLID"));
            EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
        }
    }
}

TEST_F(UserLawSlotTest, NumbersOutsideOneTo99CallNothing) {
    // Besides the neighbours 0 and 100, the list has values that a sloppy reduction would map to a
    // real slot: 199 modulo 100 gives 99, and -99 without its sign does too. INT_MIN has no
    // positive counterpart in int.
    for (int law : {0, 100, -3, -99, 199, INT_MAX, INT_MIN}) {
        zelhost::StdoutCapture capture;
        call<zelhost::args::ENG_SIGEPS99>(law, 2);
        call<zelhost::args::ENG_SIGEPS99C>(law, 2);
        EXPECT_EQ(capture.finish(), "") << "law " << law;
    }
    // Nothing resets the host inside the loop, so this one check covers both calls of every
    // number.
    EXPECT_TRUE(host().stop_codes().empty());
}

// ---- argument lists, through the probe laws ----

using UserLawDispatchTest = UserLawProbeTest;

// The engine's arguments as a user law receives them: all but the law number, in order.
std::vector<const void*> handed_on(const zelhost::args::ENG_SIGEPS99& a) {
    // Index 3 is argument 4, the law number. Of the 21 addresses 20 remain, in their order.
    std::vector<const void*> v = zelhost::addresses(a);
    v.erase(v.begin() + 3);
    return v;
}

TEST_F(UserLawDispatchTest, RecordLawsGetTheArgumentsAndTheThreadsSolidRecord) {
    zelhost::Services::set_thread_index(3);
    const void* record = nullptr;
    for (int law : {7, 23, 45}) {
        SCOPED_TRACE("law " + std::to_string(law));
        ArgumentTrace trace;
        LawCall c;
        c.law = law;
        c.nel = 4;
        // Argument 2 carries the address of the trace, which is how the probe law finds the place
        // to record what it received.
        c.a2 = &trace;
        sigeps99(c);
        // The pointers lead to members of c, so a list built again after the call holds the same
        // addresses the engine passed.
        std::vector<const void*> expected = handed_on(c.arguments<zelhost::args::ENG_SIGEPS99>());
        // This has to stop the test on failure, since args[20] is read next: 20 engine arguments
        // and the record make 21.
        ASSERT_EQ(trace.count, 21);
        // The record's address is not known beforehand. The first law's last argument becomes the
        // reference, and the laws after it must receive the same one.
        if (!record) record = trace.args[20];
        expected.push_back(record);
        EXPECT_EQ(std::vector<const void*>(trace.args, trace.args + 21), expected);
    }
    // It is the record the copy-in calls fill.
    auto in = std::make_unique<SolidInput>(60);
    get_solid(*in);
    auto seen = solid_record_seen();
    // Argument 40 with seed 60 holds 60040000 to 60040128, a range no other argument has, so a
    // match proves that it landed in v[50] of this thread's record.
    EXPECT_EQ(field(seen->v[50]), in->arg(40));
}

TEST_F(UserLawDispatchTest, Laws24And44GetAScratchArrayOfOneValuePerElement) {
    for (int law : {24, 44}) {
        for (int nel : {10, 1, 0, -4}) {
            SCOPED_TRACE("law " + std::to_string(law) + ", nel " + std::to_string(nel));
            ScratchTrace scratch;
            LawCall c;
            c.law = law;
            c.nel = nel;
            c.a2 = &scratch;
            sigeps99(c);
            ASSERT_EQ(scratch.trace.count, 21);
            const void* array = scratch.trace.args[10];
            // A count of 0 or -4 must still yield an address, not null.
            EXPECT_NE(array, nullptr);
            // 1, 2, 3, 5..11, the array, 12..21.
            std::vector<const void*> engine = handed_on(c.arguments<zelhost::args::ENG_SIGEPS99>());
            // The first ten handed-on arguments are 1, 2, 3 and 5 to 11, so the array becomes the
            // law's eleventh argument and the other ten follow. These laws get no record: 20 and
            // the array already make 21.
            std::vector<const void*> want(engine.begin(), engine.begin() + 10);
            want.push_back(array);
            want.insert(want.end(), engine.begin() + 10, engine.end());
            EXPECT_EQ(std::vector<const void*>(scratch.trace.args, scratch.trace.args + 21), want);
            // The array must be storage of its own and not one of the engine's arguments passed
            // twice.
            for (const void* a : engine) EXPECT_NE(a, array);
            // The expected sum is 1 + 2 + ... + nel, so 55 for 10 elements and 1 for one; for 0
            // and -4 it is 0, as no element may be touched.
            EXPECT_EQ(scratch.sum, nel > 0 ? nel * (nel + 1) / 2.0 : 0.0);
        }
    }
}

TEST_F(UserLawDispatchTest, ShellLawsGetTheArgumentsAndTheThreadsShellRecord) {
    zelhost::Services::set_thread_index(4);
    const void* record = nullptr;
    // Law 24 belongs here because its shell form gets the record like the others, unlike its solid
    // form with the scratch array.
    for (int law : {7, 23, 24}) {
        SCOPED_TRACE("law " + std::to_string(law));
        ArgumentTrace trace;
        LawCall c;
        c.law = law;
        c.a2 = &trace;
        sigeps99c(c);
        std::vector<const void*> expected = zelhost::addresses(c.arguments<zelhost::args::ENG_SIGEPS99C>());
        // As in the solid list, index 3 is the law number. Of 22 addresses 21 remain, and the
        // record makes 22 again.
        expected.erase(expected.begin() + 3);
        ASSERT_EQ(trace.count, 22);
        if (!record) record = trace.args[21];
        expected.push_back(record);
        EXPECT_EQ(std::vector<const void*>(trace.args, trace.args + 22), expected);
    }
    auto in = std::make_unique<ShellInput>(61);
    get_shell(*in);
    auto seen = shell_record_seen();
    // Argument 47 is the last of the shell call; with seed 61 it holds 61047000 to 61047128.
    EXPECT_EQ(field(seen->v[48]), in->arg(47));
}

TEST_F(UserLawDispatchTest, NumbersOutsideOneTo99CallNoProbe) {
    // Law 7 has a probe that fills the trace, so -7 and 107 would raise the count if the sign were
    // dropped or only the last two digits were used.
    for (int law : {0, 100, -3, -7, 107}) {
        ArgumentTrace trace;
        LawCall c;
        c.law = law;
        c.a2 = &trace;
        zelhost::StdoutCapture capture;
        sigeps99(c);
        sigeps99c(c);
        EXPECT_EQ(capture.finish(), "");
        EXPECT_EQ(trace.count, 0) << "law " << law;
    }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A scratch array the heap cannot give: the law is not called, the report names the law
// and the size, the host is asked to stop. Run in a child whose address space is capped.
TEST_F(UserLawDispatchTest, ScratchArrayThatCannotBeObtainedStopsTheRun) {
    // The checks run inside the child, since its trace and stop codes are lost to the parent; only
    // the exit status carries the verdict, and the report goes to stderr for the log. The cap
    // leaves 512 MiB, while INT_MAX values need about 8 GiB even at four bytes each.
    EXPECT_EXIT(
        {
            zeltest::cap_address_space(512ul << 20);
            ScratchTrace scratch;
            LawCall c;
            c.law = 44;
            c.nel = INT_MAX;
            c.a2 = &scratch;
            zelhost::StdoutCapture capture;
            sigeps99(c);
            const std::string text = capture.finish();
            const bool ok = text == "** ERROR IN USER LIBRARY SDK\n"
                                    " USER LAW 44: NO MEMORY FOR A SCRATCH ARRAY OF 2147483647 VALUES\n" &&
                            host().stop_codes() == std::vector<int>{2} && scratch.trace.count == 0;
            std::fprintf(stderr, "%s", text.c_str());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#else
// The same test name is kept here, so that the test is listed as skipped instead of disappearing.
TEST_F(UserLawDispatchTest, ScratchArrayThatCannotBeObtainedStopsTheRun) {
    GTEST_SKIP() << "the address-space cap is POSIX setrlimit, and a sanitizer's runtime reserves more than the cap";
}
#endif

// ---- ST_LECM99 and the starter user buffer ----

class UserReaderTest : public LibraryTest {
protected:
    // Arguments 5..12 point to cells of `rest`.
    struct ReaderCall {
        int file_number = 7;
        std::string root = "MODEL";
        // Has to agree with root: five characters give MODEL, and file number 7 then gives
        // SIMODEL_0007.scr.
        int length = 5;
        int law = 7;
        void* a3 = nullptr;  // the reader's arguments 3 and 4 (ST_LECM99 arguments 5 and 6)
        void* a4 = nullptr;
        double rest[8] = {};
        // The list points into this object, so the ReaderCall must outlive the call.
        zelhost::args::ST_LECM99 arguments() {
            zelhost::args::ST_LECM99 a;
            a.file_number = &file_number;
            a.root = root.data();
            a.root_length = &length;
            a.law = &law;
            const auto handed_on = {&a.a3, &a.a4, &a.a5, &a.a6, &a.a7, &a.a8, &a.a9, &a.a10};
            int k = 0;
            for (void** field : handed_on) *field = &rest[k++];
            // These two replace the cells set by the loop and must follow it. Unless a test sets
            // them they are null, and the reader receives null for both.
            a.a3 = a3;
            a.a4 = a4;
            return a;
        }
    };
    void lecm99(ReaderCall& c) { call(c.arguments()); }
    // The bytes are unsigned so that a guard byte compares equal to 0xAA; as a signed char it
    // would be -86.
    void userbuf(int* integer, unsigned char* bytes) {
        zelhost::args::ST_GET_USERBUF_VAR a;
        a.integer = integer;
        a.bytes = reinterpret_cast<char*>(bytes);
        call(a);
    }
};

class ProbeReaderTest : public UserReaderTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
};

TEST_F(UserReaderTest, ReaderSlotsReportTheirOptionAndCloseBothFiles) {
    for (int law : {1, 7, 24, 99}) {
        host().reset();
        write_file("SIMODEL_0012.scr", "input\n");
        ReaderCall c;
        c.file_number = 12;
        c.law = law;
        for (int round = 0; round < 2; ++round) {  // closed units open again
            zelhost::StdoutCapture capture;
            lecm99(c);
            EXPECT_EQ(capture.finish(), missing_routine_report("/MAT/USER" + two_digits(law))) << "law " << law;
        }
        // The reset stands outside the rounds, so two stops are expected, one from each call.
        EXPECT_EQ(host().stop_codes(), (std::vector<int>{2, 2}));
        EXPECT_EQ(read_file("SIMODEL_0012.scr"), "input\n");
        EXPECT_TRUE(file_exists("SOMODEL_0012.scr"));
    }
}

TEST_F(UserReaderTest, NumbersOutsideOneTo99ReadNothingButOpenBothFiles) {
    for (int law : {0, 100, -1}) {
        write_file("SIMODEL_0007.scr", "input\n");
        // With the old file removed, its presence after the call shows that this call created it.
        std::remove("SOMODEL_0007.scr");
        ReaderCall c;
        c.law = law;
        zelhost::StdoutCapture capture;
        lecm99(c);
        EXPECT_EQ(capture.finish(), "") << "law " << law;
        EXPECT_TRUE(file_exists("SOMODEL_0007.scr")) << "law " << law;
        EXPECT_EQ(read_file("SOMODEL_0007.scr"), "");
        EXPECT_EQ(read_file("SIMODEL_0007.scr"), "input\n");
    }
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(UserReaderTest, TheSiFileMustExistWhateverTheNumber) {
    // Law 0 calls no reader, so the exit with status 2 can only come from opening the files. No SI
    // file is written here.
    EXPECT_EXIT(
        {
            ReaderCall c;
            c.law = 0;
            lecm99(c);
        },
        ::testing::ExitedWithCode(2), "SIMODEL_0007\\.scr");
}

TEST_F(UserReaderTest, BufferIsZeroWhileNoReaderWroteIt) {
    int integer = -1;
    unsigned char bytes[600];
    // The call may write 500 bytes. The fill shows that those became zero and that the 100 bytes
    // behind them were left alone.
    std::memset(bytes, 0xAA, sizeof bytes);
    userbuf(&integer, bytes);
    EXPECT_EQ(integer, 0);
    for (int k = 0; k < 500; ++k) EXPECT_EQ(bytes[k], 0) << k;
    for (int k = 500; k < 600; ++k) EXPECT_EQ(bytes[k], 0xAA) << k;
}

TEST_F(ProbeReaderTest, ReaderGetsTheUnitsTheArgumentsAndTheBuffer) {
    write_file("SIMODEL_0031.scr", "first line\nsecond\n");
    write_file("SOMODEL_0031.scr", "");
    ArgumentTrace trace;
    ReaderCall c;
    c.file_number = 31;
    c.a3 = &trace;
    lecm99(c);
    // Two units, eight arguments and the buffer make 11.
    ASSERT_EQ(trace.count, 11);
    EXPECT_EQ(trace.units[0], 30);
    EXPECT_EQ(trace.units[1], 31);
    auto a = zelhost::addresses(c.arguments());
    // ST_LECM99 arguments 5 to 12 sit at indices 4 to 11 and become the reader's arguments 3 to
    // 10, behind the two units.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(trace.args[2 + k], a[4 + k]) << "reader argument " << k + 3;
    EXPECT_NE(trace.args[10], nullptr);
    EXPECT_EQ(read_file("SOMODEL_0031.scr"), "> first line\n> second\n");
    // Closed: the same files serve the next call.
    lecm99(c);
    // The text is there once, not twice, so the second call starts the SO file anew instead of
    // appending.
    EXPECT_EQ(read_file("SOMODEL_0031.scr"), "> first line\n> second\n");
    EXPECT_TRUE(host().stop_codes().empty());
}

TEST_F(ProbeReaderTest, BufferKeepsWhatTheLastReaderWrote) {
    write_file("SIMODEL_0007.scr", "");
    StarterUserBuffer written{};
    written.integer = 42;
    // Copies 15 characters without a terminator; the bytes up to 400 stay zero from the
    // initialization.
    std::memcpy(written.bytes, "USER LAW 7 DATA", 15);
    for (int k = 400; k < 500; ++k) written.bytes[k] = static_cast<char>(k);  // trailing bytes too
    ReaderCall c;
    // The probe reader takes the new buffer contents from its argument 4; a null there, as in the
    // calls further down, leaves the buffer as it is.
    c.a4 = &written;
    lecm99(c);

    // Later calls whose readers leave the buffer alone, and numbers that call no reader.
    ReaderCall leave;
    lecm99(leave);
    leave.law = 0;
    lecm99(leave);

    // The second round shows that fetching the buffer does not clear it.
    for (int round = 0; round < 2; ++round) {
        int integer = -1;
        unsigned char bytes[600];
        std::memset(bytes, 0xAA, sizeof bytes);
        userbuf(&integer, bytes);
        EXPECT_EQ(integer, 42);
        EXPECT_EQ(std::memcmp(bytes, written.bytes, 500), 0);
        for (int k = 500; k < 600; ++k) EXPECT_EQ(bytes[k], 0xAA) << k;
    }
}

}  // namespace
