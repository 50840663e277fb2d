// User routines written in Fortran (tests/fortran/*.f90, built into a library of their
// own) against the C++ samples and twins (tests/fortran/twins.cpp) through the reference
// host: the same calls must give the same SO files, standard output and relayed lines,
// byte for byte, also on 8 engine threads at once.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "library_test.hpp"
#include "platform.hpp"
#include "core/entry_args.hpp"
#include "core/calls.hpp"
#include "core/session.hpp"

namespace {

using zelhost::Printed;
using zelhost::read_file_bytes;
using zelhost::StdoutCapture;

// Text as the platform's programs write it: CR LF line ends on Windows.
std::string platform_text(std::string text) {
#ifdef _WIN32
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

zelhost::Session& session(const std::string& path) {
    static std::map<std::string, std::unique_ptr<zelhost::Session>> open;
    auto& s = open[path];
    if (!s) {
        std::string error;
        // The Fortran runtime starts when the library is loaded and buffers unit 6 only if
        // standard output is a regular file then, as when a solver's output goes to a
        // file; a pipe, as under CTest, would make it write each record at once.
        StdoutCapture file;
        s = zelhost::Session::open(path, error);
        if (!s) {
            ADD_FAILURE() << error;
            std::abort();
        }
    }
    return *s;
}
zelhost::Session& fortran() { return session(ZELUSER_FORTRAN_LIBRARY); }
zelhost::Session& cpp() { return session(ZELUSER_TWIN_LIBRARY); }
zelhost::Session& mixed() { return session(ZELUSER_MIXED_LIBRARY); }

// What one call through one library left: standard output and the SO file as bytes, the
// relayed lines and stop codes.
struct Outcome {
    std::string stdout_bytes;
    std::string so_bytes;
    std::vector<zeltest::Line> lines;
    std::vector<int> stops;
};

void expect_same(const Outcome& f, const Outcome& c) {
    EXPECT_EQ(f.stdout_bytes, c.stdout_bytes);
    EXPECT_EQ(f.so_bytes, c.so_bytes);
    EXPECT_EQ(f.lines, c.lines);
    EXPECT_EQ(f.stops, c.stops);
}

class FortranRoutineTest : public zeltest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        fortran();
        cpp();
        host().set_stop_mode(zelhost::StopMode::record_and_return);
    }
    // Runs `call` against a library and collects what it left; `so` names the SO file.
    template <class Call>
    Outcome run(zelhost::Session& s, Call&& call, const std::string& so = "") {
        host().reset();
        host().set_stop_mode(zelhost::StopMode::record_and_return);
        Outcome o;
        {
            StdoutCapture capture;
            // A call through zelhost's calls.hpp captures its own output and returns it.
            if constexpr (std::is_same_v<decltype(call(s)), std::string>) {
                std::string printed = call(s);
                o.stdout_bytes = capture.finish_bytes() + printed;
            } else {
                call(s);
                o.stdout_bytes = capture.finish_bytes();
            }
        }
        if (!so.empty()) o.so_bytes = read_file_bytes(so);
        o.lines = zeltest::relayed(host().lines());
        o.stops = host().stop_codes();
        return o;
    }
    template <class Call>
    void compare(Call&& call, const std::string& so = "") {
        Outcome f = run(fortran(), call, so);
        Outcome c = run(cpp(), call, so);
        expect_same(f, c);
        EXPECT_FALSE(f.stdout_bytes.empty() && f.so_bytes.empty() && f.lines.empty()) << "the call left nothing to compare";
    }
};

// ---- starter: readers ----

struct ReaderCase {
    const char* what;
    std::string si;
    int maxuparam;
    std::string stale_so;  // what the SO file held before the call
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.what; }

class FortranLawReaderTest : public FortranRoutineTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(FortranLawReaderTest, Law29ReaderListsAndTracesAsTheSample) {
    const ReaderCase& c = GetParam();
    std::map<const zelhost::Session*, zelhost::LawParameters> got;
    compare(
        [&](zelhost::Session& s) {
            if (!c.stale_so.empty()) zelhost::write_file_bytes(zelhost::starter_file("SO", "model", 29), c.stale_so);
            got[&s] = zelhost::read_law(s, 29, "model", c.si, c.maxuparam);
        },
        zelhost::starter_file("SO", "model", 29));
    const auto& f = got[&fortran()];
    const auto& k = got[&cpp()];
    EXPECT_EQ(f.uparam, k.uparam);
    EXPECT_EQ(f.nuparam, k.nuparam);
    EXPECT_EQ(f.arg6, k.arg6);
    EXPECT_EQ(f.arg9, k.arg9);
    EXPECT_EQ(f.arg10, k.arg10);
    EXPECT_EQ(f.printed.trace, k.printed.trace);
    EXPECT_FALSE(f.printed.trace.empty());
    EXPECT_FALSE(f.printed.listing.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FortranLawReaderTest,
    ::testing::Values(ReaderCase{"elastic", "             210000.                 0.3\n", 10, ""},
                      ReaderCase{"nu_blank", "             210000.\n", 10, ""},
                      ReaderCase{"nu_half", "             210000.                 0.5\n", 10, ""},
                      ReaderCase{"nu_negative", "               1.E+5                -0.1\n", 10, ""},
                      ReaderCase{"maxuparam_4", "             210000.                 0.3\n", 4, ""},
                      ReaderCase{"stale_listing", "             210000.                 0.3\n", 10,
                                 std::string(3000, 'z') + "\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// A Fortran reader that calls the library's C++ law 29 reader between its own records: each
// reads on where the other stopped, and the SO file holds every line of both, in order.
TEST_F(FortranRoutineTest, AFortranReaderAndTheCppReaderItCallsShareTheUnitsPositions) {
    const std::string first = "             210000.                 0.3\n", third = "              70000.                0.33\n";
    // What the C++ reader lists and traces for each of its records, alone.
    zelhost::LawParameters alone_first = zelhost::read_law(cpp(), 29, "alone", first);
    const std::string so_first = read_file_bytes(zelhost::starter_file("SO", "alone", 29));
    zelhost::LawParameters alone_third = zelhost::read_law(cpp(), 29, "alone", third);
    const std::string so_third = read_file_bytes(zelhost::starter_file("SO", "alone", 29));
    const std::string sample_trace = alone_first.printed.trace + alone_third.printed.trace;
    ASSERT_FALSE(so_first.empty());
    const std::string fortran_so = platform_text("LECM30 header before the sample\n") + so_first +
                                   platform_text("LECM30 next record: second record\n") + so_third +
                                   platform_text("LECM30 last record: fourth record\n");
    const std::string si = first + "second record\n" + third + "fourth record\n";
    zelhost::LawParameters got = zelhost::read_law(mixed(), 30, "mixed", si);
    EXPECT_EQ(read_file_bytes(zelhost::starter_file("SO", "mixed", 30)), fortran_so);
    EXPECT_EQ(got.printed.trace, sample_trace);
    // And the Fortran reader called from a C++ reader, with records of the C++ one's own
    // before and after.
    got = zelhost::read_law(mixed(), 31, "mixed", "C++ first\n" + si + "C++ last\n");
    EXPECT_EQ(read_file_bytes(zelhost::starter_file("SO", "mixed", 31)),
              platform_text("LECM31 header\nLECM31 read: C++ first\n") + fortran_so +
                  platform_text("LECM31 read: C++ last\n"));
    EXPECT_EQ(got.printed.trace, sample_trace);
}

TEST_F(FortranRoutineTest, FailureModel4ReaderWithBindCListsAsTheSample) {
    for (const char* si : {"                0.25         2         2\n", "\n", "                 1.5         1         7\n"}) {
        SCOPED_TRACE(si);
        std::map<const zelhost::Session*, std::vector<double>> uparam;
        compare([&](zelhost::Session& s) { uparam[&s] = zelhost::read_failure_model(s, 4, "fm", si).uparam; },
                zelhost::starter_file("SO", "fm", 4));
        EXPECT_EQ(uparam[&fortran()], uparam[&cpp()]);
    }
}

TEST_F(FortranRoutineTest, Property29ReaderCallsService50AsTheSample) {
    for (bool overwrite : {false, true}) {
        std::map<const zelhost::Session*, int> arg3;
        compare(
            [&](zelhost::Session& s) {
                host().set_service50_material(overwrite, 1234);
                Printed printed;
                arg3[&s] = zelhost::read_property(s, 29, "prop", "", printed);
                return printed.trace;
            },
            zelhost::starter_file("SO", "prop", 29));
        EXPECT_EQ(arg3[&fortran()], arg3[&cpp()]);
    }
}

// ---- engine ----

TEST_F(FortranRoutineTest, Law29StressUpdateTracesAndComputesAsTheSample) {
    std::map<const zelhost::Session*, std::array<std::vector<double>, 6>> stresses;
    compare([&](zelhost::Session& s) {
        std::vector<double> uparam = {1, 2, 50, 100, 300};
        zelhost::SolidLawGroup g(3);
        for (int i = 0; i < 3; ++i) {
            g.rho[i] = 7.8e-9 * (i + 1);
            g.rho0[i] = 7.8e-9;
            for (int k = 0; k < 6; ++k) {
                g.strain_increment[k][i] = 0.001 * (k + 1) - 0.0007 * i;
                g.old_stress[k][i] = 10.0 * k - i;
            }
        }
        std::string trace = zelhost::update_stresses(s, 29, uparam, g, 0.5, 1e-6);
        stresses[&s] = g.new_stress;
        return trace;
    });
    EXPECT_EQ(stresses[&fortran()], stresses[&cpp()]);
}

// The C++ sample element SUSER29 calls the law 29 stress update, which is Fortran in one
// library: the two runtimes' lines must interleave as the C++ lines alone do.
TEST_F(FortranRoutineTest, CppElementCallingFortranLawKeepsTheLineOrder) {
    compare([&](zelhost::Session& s) {
        zelhost::BrickGroup g(2);
        for (int e = 0; e < 2; ++e) {
            std::array<std::array<double, 3>, 8> nodes = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
            g.set_brick(e, nodes);
        }
        return zelhost::compute_bricks(s, 29, g, 0.5, 0.001);
    });
}

// ENG_RUSER(type, 2..28) on the calling thread.
void ruser(zelhost::Session& s, int type) {
    static double unread[64];
    zelhost::args::ENG_RUSER a(unread);
    a.spring_type = &type;
    s.call(a);
}

TEST_F(FortranRoutineTest, SpringWritesItsScratchUnitAsTheTwin) {
    for (int t : {1, 3, 1025}) {
        SCOPED_TRACE(t);
        zelhost::Services::set_thread_index(t);
        compare([&](zelhost::Session& s) { ruser(s, 30); });
    }
    // Two calls in a row: nothing of the first reaches the second.
    compare([&](zelhost::Session& s) {
        ruser(s, 30);
        ruser(s, 30);
    });
}

// Sensor type 29 (USER_SENS1) traces; type 30 (USER_SENS2) calls the empty law slot
// SIGEPS31 between two lines.
TEST_F(FortranRoutineTest, SensorTracesAsTheTwin) {
    for (int type : {29, 30}) {
        SCOPED_TRACE(type);
        compare([&](zelhost::Session& s) {
            static double unread[4];
            zelhost::args::ENG_USER_SENS a(unread);
            a.sensor_type = &type;
            s.call(a);
        });
    }
    Outcome f = run(fortran(), [&](zelhost::Session& s) {
        static double unread[4];
        int type = 30;
        zelhost::args::ENG_USER_SENS a(unread);
        a.sensor_type = &type;
        s.call(a);
    });
    EXPECT_EQ(f.stdout_bytes, platform_text(" USER_SENS2 before\n" + zeltest::missing_routine_report("/MAT/USER3 - SOLID") +
                                            " USER_SENS2 after\n"));
    EXPECT_EQ(f.stops, std::vector<int>{2});
}

// ENG_USERWI: the window input file on unit 30, the scratch unit 31 relayed.
TEST_F(FortranRoutineTest, WindowReadsItsFileAndListsAsTheTwin) {
    zelhost::write_file("window.txt", "first record\nsecond record, longer than forty characters\n");
    compare([&](zelhost::Session& s) {
        static double unread[32];
        zelhost::args::ENG_USERWI a(unread);
        char name[] = "window.txt   ";
        int length = sizeof name - 1;
        a.file_name = name;
        a.name_length = &length;
        s.call(a);
    });
}

// ENG_SUSER type 30 on one element.
void suser30(zelhost::Session& s) {
    static double unread[200];
    zelhost::args::ENG_SUSER a(unread);
    int type = 30, nel = 1;
    a.type = &type;
    a.nel = &nel;
    s.call(a);
}

// ENG_SUSER type 30: the thread index, a line through host_write_line, a scratch line and
// host_stop, which returns here, so the lines after it are written too.
TEST_F(FortranRoutineTest, ServicesFromFortranAsFromTheTwin) {
    zelhost::Services::set_thread_index(4);
    Outcome f, c;
    for (auto* o : {&f, &c}) {
        *o = run(o == &f ? fortran() : cpp(), suser30);
    }
    expect_same(f, c);
    EXPECT_EQ(f.stops, std::vector<int>{3});
    EXPECT_EQ(f.lines, (std::vector<zeltest::Line>{{"SUSER30 direct    4", 19, 500, 4}, {"SUSER30 thread    4", 19, 500, 4}}));
}

// A host that prints in a service (here host_stop, which then returns) gets the lines the
// routine wrote before the call out first, from either runtime.
void printing_stop(int*) {
#ifdef _WIN32
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "HOST STOPS\r\n", 12, &done, nullptr);
#else
    if (::write(1, "HOST STOPS\n", 11) != 11) std::abort();
#endif
}

TEST_F(FortranRoutineTest, LinesComeBeforeWhatTheHostPrintsInAService) {
    auto table = host().table();
    table[zeluser::host_stop_slot] = reinterpret_cast<void*>(&printing_stop);
    for (zelhost::Session* s : {&fortran(), &cpp()})
        reinterpret_cast<void (*)(void**)>(s->entry("set_callback"))(table.data());
    Outcome f, c;
    for (auto* o : {&f, &c}) {
        *o = run(o == &f ? fortran() : cpp(), suser30);
    }
    for (zelhost::Session* s : {&fortran(), &cpp()}) host().install(s->library());
    EXPECT_EQ(f.stdout_bytes, c.stdout_bytes);
    EXPECT_EQ(f.stdout_bytes, platform_text(" SUSER30 before stop           1\nHOST STOPS\n SUSER30 after stop\n"));
}

// What `threads` engine threads (thread indices 1..threads) print on standard output,
// each running `body` `calls` times, all at once.
template <class Body>
std::string stdout_of_threads(int threads, int calls, const Body& body) {
    StdoutCapture capture;
    std::vector<std::thread> pool;
    for (int t = 1; t <= threads; ++t)
        pool.emplace_back([t, calls, &body] {
            zelhost::Services::set_thread_index(t);
            for (int k = 0; k < calls; ++k) body();
        });
    for (auto& th : pool) th.join();
    return capture.finish();
}

// Eight engine threads, each its own thread index, calling the Fortran spring at once:
// each thread's relayed lines are its own, complete and in order, and every standard
// output line is whole.
TEST_F(FortranRoutineTest, EightThreadsKeepTheirScratchUnitsApart) {
    constexpr int threads = 8, calls = 200;
    Outcome alone = run(fortran(), [&](zelhost::Session& s) { ruser(s, 30); });
    ASSERT_EQ(alone.lines.size(), 5u);
    host().reset();
    const std::string out = stdout_of_threads(threads, calls, [] { ruser(fortran(), 30); });
    const auto all = host().lines();
    for (int t = 1; t <= threads; ++t) {
        Outcome one;
        zelhost::Services::set_thread_index(t);
        Outcome expected = run(cpp(), [&](zelhost::Session& s) { ruser(s, 30); });
        const auto mine = zeltest::relayed(all, t);
        ASSERT_EQ(mine.size(), expected.lines.size() * calls) << "thread " << t;
        for (std::size_t k = 0; k < mine.size(); ++k)
            ASSERT_EQ(mine[k], expected.lines[k % expected.lines.size()]) << "thread " << t << " line " << k;
    }
    std::map<std::string, int> count;
    for (const auto& line : zelhost::split_lines(out)) ++count[line];
    ASSERT_EQ(count.size(), static_cast<std::size_t>(threads));
    for (int t = 1; t <= threads; ++t)
        EXPECT_EQ(count[" RUSER30 on unit      " + std::to_string(310000 + t)], calls) << "thread " << t;
}

// ---- the read-back of a Fortran routine's scratch unit ----

std::vector<std::string>* oracle_lines = nullptr;

}  // namespace

// scratch_oracle.f90
extern "C" void scratch_oracle(const int* k);
extern "C" void scratch_oracle_record(const char* line, const int* length) {
    oracle_lines->emplace_back(line, static_cast<std::size_t>(*length));
}

namespace {

// The records the runtime itself reads back from a fresh scratch unit after case k, as
// relayed lines of thread index t.
std::vector<zeltest::Line> oracle(int k, int t) {
    std::vector<std::string> lines;
    oracle_lines = &lines;
    scratch_oracle(&k);
    oracle_lines = nullptr;
    std::vector<zeltest::Line> expected;
    for (const auto& text : lines) expected.push_back({text, static_cast<int>(text.size()), 500, t});
    return expected;
}

// ENG_RUSER type 29 with case k (scratch_payloads.f90).
void spring_case(zelhost::Session& s, int k) {
    static double unread[64];
    zelhost::args::ENG_RUSER a(unread);
    int type = 29;
    a.spring_type = &type;
    a.a1 = &k;
    s.call(a);
}

// A Fortran spring around the C++ twin spring: the lines of both on the scratch unit in the
// order they were written, call after call.
TEST_F(FortranRoutineTest, AFortranSpringAndTheCppSpringItCallsRelayInWritingOrder) {
    zelhost::Services::set_thread_index(2);
    Outcome twin = run(cpp(), [&](zelhost::Session& s) { ruser(s, 30); });
    ASSERT_EQ(twin.lines.size(), 5u);
    std::vector<zeltest::Line> expected;
    for (int call = 0; call < 3; ++call) {
        expected.push_back({"RUSER31 before the C++ spring", 29, 500, 2});
        expected.insert(expected.end(), twin.lines.begin(), twin.lines.end());
        expected.push_back({"RUSER31 after the C++ spring", 28, 500, 2});
    }
    Outcome o = run(mixed(), [&](zelhost::Session& s) {
        for (int call = 0; call < 3; ++call) ruser(s, 31);
    });
    EXPECT_EQ(o.lines, expected);
    EXPECT_EQ(o.stdout_bytes, twin.stdout_bytes + twin.stdout_bytes + twin.stdout_bytes);
}

// Call after call on one engine thread, and on two thread indices taking turns on one
// system thread: each call relays what the runtime would read back from a unit emptied
// before it, whatever earlier calls left in the file (which the bridge empties only now
// and then), whether the routine left a record open, read its unit back, asked for its
// size or connected it anew.
TEST_F(FortranRoutineTest, EachCallRelaysWhatTheRuntimeReadsBackOfThatCall) {
    const std::vector<int> cases = {1, 2, 0, 3, 7, 7, 7, 7, 1, 4, 1, 5, 1, 6, 1, 0, 6, 7, 8, 2, 8, 7, 7, 7, 4, 0, 1, 10, 1, 10, 10, 7};
    for (bool two_indices : {false, true}) {
        SCOPED_TRACE(two_indices ? "thread indices 5 and 6 in turn" : "thread index 7");
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const int k = cases[n], t = two_indices ? 5 + static_cast<int>(n % 2) : 7;
            SCOPED_TRACE("call " + std::to_string(n) + ", case " + std::to_string(k));
            zelhost::Services::set_thread_index(t);
            Outcome o = run(fortran(), [&](zelhost::Session& s) { spring_case(s, k); });
            EXPECT_EQ(o.lines, oracle(k, t));
            EXPECT_EQ(o.stdout_bytes, "");
        }
    }
}

// A host service called inside the item list of a WRITE to standard output: the runtime
// holds unit 6 until the WRITE is done, so the service must not wait for it.
TEST_F(FortranRoutineTest, AServiceCalledInsideAWriteToStandardOutputReturns) {
    auto call = std::async(std::launch::async, [&] {
        zelhost::Services::set_thread_index(3);
        return run(fortran(), [&](zelhost::Session& s) { spring_case(s, 9); });
    });
    if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "WRITE(*,*) 'RUSER29 thread', HOST_THREAD_INDEX() did not return";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_EQ(call.get().stdout_bytes, platform_text(" RUSER29 thread           3\n"));
}

// Eight engine threads writing to unit 6 and calling a slot of the library's own that
// writes its report in between: every line whole, each thread's lines in their order.
TEST_F(FortranRoutineTest, EightThreadsWritingToStandardOutputKeepEachThreadsOrder) {
    constexpr int threads = 8, calls = 100;
    host().reset();
    const std::string out = stdout_of_threads(threads, calls, [] {
        static thread_local double unread[4];
        int type = 30;
        zelhost::args::ENG_USER_SENS a(unread);
        a.sensor_type = &type;
        fortran().call(a);
        spring_case(fortran(), 9);
    });
    const auto lines = zelhost::split_lines(out);
    std::map<std::string, int> count;
    for (const auto& line : lines) ++count[line];
    const auto report = zelhost::split_lines(zeltest::missing_routine_report("/MAT/USER3 - SOLID"));
    EXPECT_EQ(count[" USER_SENS2 before"], threads * calls);
    EXPECT_EQ(count[" USER_SENS2 after"], threads * calls);
    for (const auto& line : report) EXPECT_EQ(count[line], threads * calls) << line;
    for (int t = 1; t <= threads; ++t) {
        EXPECT_EQ(count[" RUSER29 thread " + std::string(11 - std::to_string(t).size(), ' ') + std::to_string(t)], calls);
    }
    std::size_t expected_lines = static_cast<std::size_t>(threads * calls) * (3 + report.size());
    EXPECT_EQ(lines.size(), expected_lines);
    // One thread alone: its before, report, after and its own line, call after call.
    zelhost::Services::set_thread_index(2);
    Outcome alone = run(fortran(), [&](zelhost::Session& s) {
        for (int k = 0; k < 3; ++k) {
            static double unread[4];
            int type = 30;
            zelhost::args::ENG_USER_SENS a(unread);
            a.sensor_type = &type;
            s.call(a);
            spring_case(s, 9);
        }
    });
    std::string one = " USER_SENS2 before\n" + zeltest::missing_routine_report("/MAT/USER3 - SOLID") +
                      " USER_SENS2 after\n RUSER29 thread           2\n";
    EXPECT_EQ(alone.stdout_bytes, platform_text(one + one + one));
}

// ---- what a routine should not do ----

namespace bad {

// Standard output of the process (a death test's child) into a file from here on.
void stdout_to(const char* path) {
    std::fflush(stdout);
#ifdef _WIN32
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 || _dup2(fd, 1) < 0) std::_Exit(97);
#else
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0) std::_Exit(97);
#endif
}

// Where a death test's child works. On Windows the child is a new run of the test
// program, whose SetUp makes a working directory of its own: this one is named after the
// test alone, so parent and child find the same, under the temporary folder the process
// started with (a test may point the runtime's elsewhere).
std::filesystem::path shared_dir() {
    static const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return temp / (std::string("zeluser-fortran-") + info->name());
}
void enter_shared_dir() {
    std::filesystem::create_directories(shared_dir());
    std::filesystem::current_path(shared_dir());
}

// ST_LECM on law 30 or 31 of the Fortran library, standard output into stdout.txt.
void lecm(int law, const std::string& si) {
    enter_shared_dir();
    zelhost::write_file_bytes(zelhost::starter_file("SI", "bad", law), si);
    stdout_to("stdout.txt");
    static double unread[16];
    char root[] = "bad";
    int length = 3;
    zelhost::args::ST_LECM a(unread);
    a.law = &law;
    a.root = root;
    a.root_length = &length;
    fortran().call(a);
}

// ENG_SIGEPS on law 30 with 2 elements, standard output into stdout.txt.
void sigeps30() {
    enter_shared_dir();
    stdout_to("stdout.txt");
    static double unread[16];
    int law = 30, nel = 2;
    zelhost::args::ENG_SIGEPS a(unread);
    a.law = &law;
    a.nel = &nel;
    fortran().call(a);
}

}  // namespace bad

class FortranBadInputTest : public FortranRoutineTest {
protected:
    void SetUp() override {
        FortranRoutineTest::SetUp();
        // The Windows child runs this too, while the parent works in the directory.
        std::error_code ec;
        std::filesystem::remove_all(bad::shared_dir(), ec);
        bad::enter_shared_dir();
    }
    void TearDown() override {
        FortranRoutineTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(bad::shared_dir(), ec);
    }
};

// The runtime's own error ends the process; what the routine listed and traced before it
// is out: the listing in the SO file, the trace on standard output.
TEST_F(FortranBadInputTest, AReadPastTheEndOrABadNumberEndsWithTheRuntimesErrorAndLosesNothing) {
    struct Case {
        std::string si, error;
    };
    for (const Case& c : {Case{"", "Fortran runtime error: End of file"},
                          Case{"      12x\n", "Fortran runtime error: Bad value during integer read"}}) {
        SCOPED_TRACE(c.error);
        // The runtime's message names the unit and its file, then the error.
        EXPECT_EXIT(bad::lecm(30, c.si), ::testing::ExitedWithCode(2),
                    "unit = 30, file = 'SIbad_0030\\.scr'\\)\\s+" + c.error);
        EXPECT_EQ(read_file_bytes("SObad_0030.scr"), platform_text("LECM30 listed before reading\n"));
        EXPECT_EQ(read_file_bytes("stdout.txt"), platform_text(" LECM30 traced before reading\n"));
    }
}

TEST_F(FortranBadInputTest, StopAndErrorStopEndTheProcessAndLoseNothing) {
    EXPECT_EXIT(bad::lecm(31, "\n"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file_bytes("SObad_0031.scr"), platform_text("LECM31 listed before STOP\n"));
    EXPECT_EQ(read_file_bytes("stdout.txt"), platform_text(" LECM31 traced before STOP\n"));

    EXPECT_EXIT(bad::sigeps30(), ::testing::ExitedWithCode(5), "ERROR STOP 5");
    EXPECT_EQ(read_file_bytes("stdout.txt"), platform_text(" SIGEPS30 traced before ERROR STOP           2\n"));
}

// STOP on one engine thread while seven others write to unit 6 and to their scratch
// units: the process ends with the STOP's code, every time, not in the runtime's clean-up
// racing the other threads' statements. The writers reach nothing of the test's own that
// exit() destroys: services of their own, entry points found before.
thread_local int writer_thread_index = 1;
int writer_thread_index_service() { return writer_thread_index; }
void writer_line_service(char*, int*, int) {}

void stop_among_writers(std::vector<void*> table, bool new_index_each_call = false) {
    bad::enter_shared_dir();
    bad::stdout_to("stdout.txt");
    table[zeluser::host_thread_index_slot] = reinterpret_cast<void*>(&writer_thread_index_service);
    table[zeluser::host_write_line_slot] = reinterpret_cast<void*>(&writer_line_service);
    zelhost::Session& session = fortran();
    reinterpret_cast<void (*)(void**)>(session.entry("set_callback"))(table.data());
    void* const eng_ruser = session.entry("ENG_RUSER");
    void* const eng_user_sens = session.entry("ENG_USER_SENS");
    std::atomic<int> started{0};
    for (int t = 1; t <= 7; ++t)
        std::thread([t, eng_ruser, &started, new_index_each_call] {
            writer_thread_index = t;
            std::vector<double> unread(64);
            int type = 30;
            zelhost::args::ENG_RUSER a(unread.data());
            a.spring_type = &type;
            ++started;
            // Or each call on a new thread index (t, t + 7, ... up to 1022): every call
            // connects a new unit.
            for (int k = 1;; ++k) {
                a.call(eng_ruser);
                if (new_index_each_call) writer_thread_index = t + 7 * (k % 146);
            }
        }).detach();
    while (started < 7) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writer_thread_index = 8;
    double unread[4];
    int type = 31;
    zelhost::args::ENG_USER_SENS a(unread);
    a.sensor_type = &type;
    a.call(eng_user_sens);
    std::_Exit(99);  // not reached
}

TEST_F(FortranBadInputTest, StopOnOneThreadWhileOthersWriteEndsWithItsCode) {
    const auto table = host().table();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EXIT(stop_among_writers({table.begin(), table.end()}), ::testing::ExitedWithCode(7), "STOP 7");
    }
}

// The runtime's scratch files of the engine threads' units are gone once the process has
// ended, however it ends. The child points the temporary folder at a fresh one of its own,
// runs Fortran springs on eight engine threads, each moving to a second thread index and
// back, one of them connecting its unit anew, and ends; or a STOP ends it while seven
// threads connect unit after unit. The folder must then be empty.
enum class Ending { exit_call, fortran_stop, no_exit_call, stop_among_writers };

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;  // none yet: nothing in it
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

void engine_threads_then(Ending ending, const std::filesystem::path& temp, const std::vector<void*>& table) {
    bad::stdout_to("stdout.txt");
    std::filesystem::create_directories(temp);
    if (!zeltest::set_environment("GFORTRAN_TMPDIR", nullptr)) std::_Exit(91);
    for (const char* name : {"TMP", "TEMP", "TMPDIR"})
        if (!zeltest::set_environment(name, temp.string().c_str())) std::_Exit(91);
    if (ending == Ending::stop_among_writers) stop_among_writers(table, /*new_index_each_call=*/true);
    std::vector<std::thread> pool;
    for (int t = 1; t <= 8; ++t)
        pool.emplace_back([t] {
            for (int index : {t, t + 8, t}) {
                zelhost::Services::set_thread_index(index);
                for (int k = 0; k < 5; ++k) ruser(fortran(), 30);
                spring_case(fortran(), 10);
            }
        });
    for (auto& th : pool) th.join();
#ifdef _WIN32
    // Here the runtime's scratch files have names while their units are connected: the
    // folder is the one the runtime uses.
    if (entries_of(temp).empty()) std::_Exit(90);
#endif
    std::fflush(nullptr);
    switch (ending) {
        case Ending::exit_call: std::exit(0);
        case Ending::fortran_stop: {
            int type = 31;
            double unread[4];
            zelhost::args::ENG_USER_SENS a(unread);
            a.sensor_type = &type;
            fortran().call(a);
            break;
        }
        case Ending::no_exit_call:
#ifdef _WIN32
            ExitProcess(3);
#else
            ::_exit(3);
#endif
        case Ending::stop_among_writers: break;
    }
    std::_Exit(99);  // not reached
}

TEST_F(FortranBadInputTest, NoScratchFileOfTheEngineThreadsOutlivesTheProcess) {
    struct Case {
        const char* what;
        Ending ending;
        int code;
        const char* said;
    };
    const auto table = host().table();
    for (const Case& c : {Case{"exit()", Ending::exit_call, 0, ""}, Case{"a routine's STOP", Ending::fortran_stop, 7, "STOP 7"},
                          Case{"without exit()", Ending::no_exit_call, 3, ""},
                          Case{"a STOP among writers", Ending::stop_among_writers, 7, "STOP 7"}}) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path temp = bad::shared_dir() / "temp";
        EXPECT_EXIT(engine_threads_then(c.ending, temp, {table.begin(), table.end()}), ::testing::ExitedWithCode(c.code),
                    c.said);
        EXPECT_EQ(entries_of(temp), std::vector<std::string>{});
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }
}

// A routine that closes its scratch unit loses its lines there, and is told; one that
// connects the SO file's unit elsewhere lists there, and is told; both calls complete.
TEST_F(FortranBadInputTest, ClosingOrReconnectingTheLibrarysUnitsIsReported) {
    zelhost::Services::set_thread_index(2);
    // (GoogleTest's capture of standard error reads it back as text.)
    std::string said;
    Outcome o = run(fortran(), [&](zelhost::Session& s) {
        ::testing::internal::CaptureStderr();
        ruser(s, 31);
        said = ::testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(said, "zeluser: RUSER31 closed its scratch unit 310002: the lines written there are lost\n");
    EXPECT_EQ(o.stdout_bytes, platform_text(" RUSER31 closed its unit\n"));
    EXPECT_TRUE(o.lines.empty());
    // The next call on the same thread gets its scratch unit back.
    Outcome next = run(fortran(), [&](zelhost::Session& s) { ruser(s, 30); });
    EXPECT_EQ(next.lines.size(), 5u);

    zelhost::write_file_bytes("SOprop_0030.scr", "old listing\n");
    ::testing::internal::CaptureStderr();
    Printed printed;
    zelhost::read_property(fortran(), 30, "prop", "", printed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zeluser: LECG30 connected unit 31 to 'elsewhere.txt' in place of 'SOprop_0030.scr'\n");
    EXPECT_EQ(read_file_bytes("elsewhere.txt"), platform_text("LECG30 listed elsewhere\n"));
    EXPECT_EQ(read_file_bytes("SOprop_0030.scr"), "old listing\n");
}

}  // namespace
