// User springs (ST_RINIUSER, ENG_RUSER) and user properties (ST_LECG, ST_LECGUSER and the
// sample LECG29), through a real load of the library.
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "argument_values.hpp"
#include "library_test.hpp"
#include "core/calls.hpp"

namespace {

using zelhost::file_exists;
using zelhost::read_file;
using zelhost::write_file;
using zeltest::ArgumentValues;
namespace args = zelhost::args;
using zeltest::joined;
using zeltest::list_line;
using zeltest::missing_routine_report;
using zeltest::report_for;
using zeltest::stops_for;

using zeltest::Line;
using zeltest::relayed;

// Checks which user routine each spring or property type reaches, what that routine receives and
// what comes back through files, printed text and the host. The fixture's helpers build the
// argument list, overwrite type and root, and call the entry point in the loaded library. In the
// default library most slots are empty and give the missing routine report, while the probe
// library has routines that list their arguments and write negated values back. Starter calls use
// SI and SO files in the working directory; engine calls write to a scratch unit for each thread,
// whose lines the host receives. Loops reset the host before each case, because its record of
// calls, lines and stops is compared in full.
class SpringPropertyTest : public zeltest::LibraryTest {
protected:
    // ST_RINIUSER(type, root, length, 4..15).
    void riniuser(int type, ArgumentValues<args::ST_RINIUSER>& v, const std::string& root = "model") {
        // The struct points into v, so changes a routine makes to its arguments can be read from v
        // after the call.
        auto a = v.args();
        *a.spring_type = type;
        *a.root_length = static_cast<int>(root.size());
        a.root = const_cast<char*>(root.c_str());
        call(a);
    }
    // ENG_RUSER(type, 2..28).
    void ruser(int type, ArgumentValues<args::ENG_RUSER>& v) {
        auto a = v.args();
        *a.spring_type = type;
        call(a);
    }
    // ST_LECG or ST_LECGUSER (one argument list) with the reader's arguments 3 and 4.
    void lecg(const char* name, int type, void* a3, void* a4, const std::string& root = "RUN") {
        // The length, like the type parameter, is passed by address and lives only in this
        // function, which is enough because the call finishes before it returns.
        int length = static_cast<int>(root.size());
        args::ST_LECG a;
        a.property_type = &type;
        a.root = const_cast<char*>(root.c_str());
        a.root_length = &length;
        a.a3 = static_cast<int*>(a3);
        a.a4 = a4;
        // Both entry points take the same argument list, so one struct serves either name. The
        // routine behind them sees the two units first, which makes a3 and a4 its third and fourth
        // arguments but the fourth and fifth of the entry point.
        a.call(reinterpret_cast<void*>(entry<void()>(name)));
    }
};

class ProbeSpringPropertyTest : public SpringPropertyTest {
protected:
    // In the probe library some slots are filled, such as 42 for starter springs and properties
    // and 30 for engine springs. Slot 41 stays empty in both starter tables.
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
};

std::string so_name(const std::string& root, int number) { return zelhost::starter_file("SO", root, number); }

// ---- springs ----

TEST_F(SpringPropertyTest, StarterSpringTypesReachTheirSlotsWithOnlyTheSOFileOpen) {
    struct Case {
        int type;
        std::string option;  // empty: no routine is called
    };
    // Two ranges have slots, 29 to 31 and 37 to 42. The types 32, 36 and 43 sit just outside them
    // and catch a range check that is off by one.
    const Case cases[] = {
        {29, "USER PROPERTY INITIALIZATION"},  {30, "USEZR PROPERTY INITIALIZATION"},
        {31, "USER PROPERTY INITIALIZATION"},  {37, "USER SPRING INITIALIZATION"},
        {38, "USER SPRING INITIALIZATION"},    {39, "USER SPRING INITIALIZATION"},
        {40, "USER SPRING INITIALIZATION"},    {41, "USER SPRING INITIALIZATION"},
        {42, "USER SPRING INITIALIZATION"},    {0, ""},
        {32, ""},                              {36, ""},
        {43, ""},
    };
    for (const Case& c : cases) {
        host().reset();
        ArgumentValues<args::ST_RINIUSER> v;
        zelhost::StdoutCapture capture;
        riniuser(c.type, v);  // no SI file exists: none may be opened
        EXPECT_EQ(capture.finish(), report_for(c.option)) << "type " << c.type;
        EXPECT_EQ(host().stop_codes(), stops_for(c.option)) << "type " << c.type;
        // The SO file is created even for a type without a slot, and it stays empty because the
        // report goes to standard output.
        EXPECT_EQ(read_file(so_name("model", c.type)), "") << "type " << c.type;
        EXPECT_EQ(v.range(4, 15), ArgumentValues<args::ST_RINIUSER>().range(4, 15)) << "type " << c.type;
        std::filesystem::remove(so_name("model", c.type));
    }
    EXPECT_TRUE(std::filesystem::is_empty(workdir()));
}

TEST_F(ProbeSpringPropertyTest, StarterSpringRoutineGetsTheSOUnitBetweenArguments4And5) {
    // The old text must be gone afterwards, since the first record a routine writes replaces the
    // earlier contents.
    write_file("SOmodel_0042.scr", "old listing\n");
    ArgumentValues<args::ST_RINIUSER> v;
    riniuser(42, v);
    // The expected values come from a fresh object because v has already been negated by the
    // routine. Argument 4 starts as 1004, and the SO unit 31 follows it.
    EXPECT_EQ(read_file("SOmodel_0042.scr"), list_line("RINIUSR9", joined({{1004, 31}, ArgumentValues<args::ST_RINIUSER>().range(5, 15)})) + "\n");
    // The routine wrote through the very addresses handed to ST_RINIUSER.
    EXPECT_EQ(v[4], -1004);
    EXPECT_EQ(v[15], -1015);
    EXPECT_TRUE(host().stop_codes().empty());
    // 41 is the slot before it, still empty.
    zelhost::StdoutCapture capture;
    riniuser(41, v);
    EXPECT_EQ(capture.finish(), missing_routine_report("USER SPRING INITIALIZATION"));
}

TEST_F(SpringPropertyTest, EngineSpringTypesReachTheirSlotsAndRelayNothingOfTheReport) {
    struct Case {
        int type;
        std::string option;
    };
    // The engine has slots for 29 to 31 only, so type 37, which reaches a routine in the starter,
    // does nothing here.
    const Case cases[] = {
        {29, "USER SPRING"}, {30, "USER SPRING PROPERTY"}, {31, "USER SPRING PROPERTY"},
        {37, ""},            {28, ""},                     {32, ""},
    };
    for (const Case& c : cases) {
        host().reset();
        ArgumentValues<args::ENG_RUSER> v;
        zelhost::StdoutCapture capture;
        ruser(c.type, v);
        EXPECT_EQ(capture.finish(), report_for(c.option)) << "type " << c.type;
        EXPECT_EQ(host().stop_codes(), stops_for(c.option)) << "type " << c.type;
        // The report is printed directly and must not pass through the scratch unit, which would
        // send it to the host as lines.
        EXPECT_TRUE(host().lines().empty()) << "type " << c.type;
        EXPECT_EQ(host().call_count(28), 1) << "type " << c.type;  // the scratch unit is opened every time
        EXPECT_EQ(v.range(2, 28), ArgumentValues<args::ENG_RUSER>().range(2, 28)) << "type " << c.type;
    }
    EXPECT_TRUE(std::filesystem::is_empty(workdir()));
}

// The four lines the probe RUSER30 writes, as the host receives them.
std::vector<Line> ruser30_lines(int thread_index) {
    ArgumentValues<args::ENG_RUSER> v;
    // The scratch unit number is 310000 plus the thread index and comes right after argument 2, so
    // for thread 2 the listing begins with 1002, 310002, 1003.
    std::string arguments = list_line("RUSER30", joined({{1002, 310000 + thread_index}, v.range(3, 28)}));
    return {
        {arguments, static_cast<int>(arguments.size()), 500, thread_index},
        {"", 0, 500, thread_index},
        {std::string(499, 'x') + "y", 500, 500, thread_index},  // 600 characters, cut at 500
        {"END", 3, 500, thread_index},                          // trailing blanks do not count
    };
}

TEST_F(ProbeSpringPropertyTest, EngineSpringRoutineWritesToTheThreadsScratchUnitAndTheHostGetsEveryLine) {
    // This has to come before the call, because the index decides both the unit number and the
    // index attached to each relayed line.
    zelhost::Services::set_thread_index(2);
    ArgumentValues<args::ENG_RUSER> v;
    zelhost::StdoutCapture capture;
    ruser(30, v);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(relayed(host().lines()), ruser30_lines(2));
    // Arguments 2 and 28 are the two ends of the relayed list, so their negated values show that
    // the routine got the caller's own addresses.
    EXPECT_EQ(v[2], -1002);
    EXPECT_EQ(v[28], -1028);
    EXPECT_TRUE(host().stop_codes().empty());
    EXPECT_TRUE(std::filesystem::is_empty(workdir()));
}

TEST_F(ProbeSpringPropertyTest, EngineSpringCallsOnSeveralThreadsKeepTheirLinesApart) {
    constexpr int calls = 20;
    const int indices[] = {3, 4, 5, 6};
    // The entry point is looked up once on the main thread, and the threads then only copy the
    // pointer.
    void* eng_ruser = reinterpret_cast<void*>(entry<void()>("ENG_RUSER"));
    std::vector<std::thread> threads;
    for (int index : indices) {
        threads.emplace_back([eng_ruser, index] {
            // Set inside the thread that makes the calls, so that each of the four works under its
            // own index.
            zelhost::Services::set_thread_index(index);
            for (int k = 0; k < calls; ++k) {
                // Every call needs fresh arguments, as the routine negates them and a second call
                // with the same object would list other numbers.
                ArgumentValues<args::ENG_RUSER> v;
                auto a = v.args();
                *a.spring_type = 30;
                a.call(eng_ruser);
            }
        });
    }
    // All threads must have finished before the host's lines are read, or some could still be
    // missing.
    for (auto& t : threads) t.join();
    for (int index : indices) {
        std::vector<Line> expected;
        for (int k = 0; k < calls; ++k)
            for (const Line& line : ruser30_lines(index)) expected.push_back(line);
        // Lines of different threads may arrive interleaved in any order, but within one thread
        // they must keep the order of its 20 calls.
        EXPECT_EQ(relayed(host().lines(), index), expected) << "thread index " << index;
    }
    // Four threads times four lines times 20 calls is 320, which rules out lines that arrived
    // under some other index.
    EXPECT_EQ(host().lines().size(), 4u * 4u * calls);
}

// ---- properties ----

struct MaterialCase {
    // When false, the host leaves the identifier alone and value is not used; the routine then
    // shows its starting value 1.
    bool overwrite;
    int value;
    std::string trace;  // the identifier as the second trace line shows it, blank included
    std::string block;  // and as the success block shows it
};

// The trace field is 12 wide and the block field 8. So 99999999 just fits the block, while
// 123456789 and -12345678 need nine characters and appear as eight asterisks.
const MaterialCase material_cases[] = {
    {false, 0, "           1", "       1"},         {true, 1234, "        1234", "    1234"},
    {true, -1234567, "    -1234567", "-1234567"},  {true, 99999999, "    99999999", "99999999"},
    {true, 123456789, "   123456789", "********"}, {true, -12345678, "   -12345678", "********"},
};

TEST_F(SpringPropertyTest, Property29TracesAsksTheHostAndListsTheMaterialIdentifier) {
    for (const char* name : {"ST_LECG", "ST_LECGUSER"}) {
        for (const MaterialCase& c : material_cases) {
            host().reset();
            host().set_service50_material(c.overwrite, c.value);
            write_file("SIRUN_0029.scr", "property input\n");
            // Deliberately longer than the new listing, so leftover text would show if the file
            // were overwritten without being shortened.
            write_file("SORUN_0029.scr", "an older and much longer listing\nof two lines\n");
            int a4 = 99;
            double a5 = 2.5;
            zelhost::StdoutCapture capture;
            lecg(name, 29, &a4, &a5);
            // The first MID1 line is printed before the host is asked and is 1 in each case. The
            // second shows what service 50 left behind.
            EXPECT_EQ(capture.finish(), " BEGIN LECG\n MID1===========           1\n MID1===========" + c.trace + "\n")
                << name << " " << c.value;
            EXPECT_EQ(read_file("SORUN_0029.scr"),
                      "       PROPERTY read success!  \n"
                      "       -----------------------  \n"
                      "\n"
                      "     USER MATERIAL ID  . . . . . . . . . . .=" +
                          c.block + "\n")
                << name << " " << c.value;
            auto calls = host().calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].slot, 50);
            EXPECT_EQ(calls[0].args, (std::vector<int>{1, 1, 31}));
            // The routine sets argument 4 from 99 to 7 and leaves argument 5 as it was.
            EXPECT_EQ(a4, 7);
            EXPECT_EQ(a5, 2.5);
            EXPECT_EQ(read_file("SIRUN_0029.scr"), "property input\n");
            EXPECT_TRUE(host().stop_codes().empty());
        }
    }
}

TEST_F(SpringPropertyTest, PropertyTypesReachTheSlotsOfEachDispatchTable) {
    struct Case {
        const char* entry;
        int type;
        std::string option;
    };
    // ST_LECG sends each type listed here other than 30 to the USER3 slot, even 0 and 5.
    // ST_LECGUSER has slots for 30, 31 and 37 to 42, and the remaining types listed for it do
    // nothing.
    const Case cases[] = {
        {"ST_LECG", 30, "/PROP/USER2"},     {"ST_LECG", 31, "/PROP/USER3"},     {"ST_LECG", 5, "/PROP/USER3"},
        {"ST_LECG", 32, "/PROP/USER3"},     {"ST_LECG", 0, "/PROP/USER3"},      {"ST_LECG", 37, "/PROP/USER3"},
        {"ST_LECGUSER", 30, "/PROP/USER2"}, {"ST_LECGUSER", 31, "/PROP/USER3"}, {"ST_LECGUSER", 37, "USER PROPERTY"},
        {"ST_LECGUSER", 38, "USER PROPERTY"}, {"ST_LECGUSER", 39, "USER PROPERTY"},
        {"ST_LECGUSER", 40, "USER PROPERTY"}, {"ST_LECGUSER", 41, "USER PROPERTY"},
        {"ST_LECGUSER", 42, "USER PROPERTY"}, {"ST_LECGUSER", 28, ""},
        {"ST_LECGUSER", 32, ""},              {"ST_LECGUSER", 35, ""},
        {"ST_LECGUSER", 36, ""},              {"ST_LECGUSER", 43, ""},
    };
    for (const Case& c : cases) {
        host().reset();
        std::string si = zelhost::starter_file("SI", "RUN", c.type);
        // The SI file must exist for every type, even one without a slot, because a missing one
        // ends the process.
        write_file(si, "property input\n");
        int a4 = 99;
        double a5 = 2.5;
        zelhost::StdoutCapture capture;
        lecg(c.entry, c.type, &a4, &a5);
        EXPECT_EQ(capture.finish(), report_for(c.option)) << c.entry << " " << c.type;
        EXPECT_EQ(host().stop_codes(), stops_for(c.option)) << c.entry << " " << c.type;
        EXPECT_TRUE(host().calls().empty()) << c.entry << " " << c.type;
        EXPECT_EQ(read_file(so_name("RUN", c.type)), "") << c.entry << " " << c.type;
        EXPECT_EQ(read_file(si), "property input\n");
        EXPECT_EQ(a4, 99);
        EXPECT_EQ(a5, 2.5);
        std::filesystem::remove(si);
        std::filesystem::remove(so_name("RUN", c.type));
    }
    EXPECT_TRUE(std::filesystem::is_empty(workdir()));
}

TEST_F(SpringPropertyTest, PropertyReaderNeedsTheSIFile) {
    // Type 43 has no slot, yet the call still ends the process, so the SI file is opened whether
    // or not a routine will read it. EXPECT_EXIT runs the block in a child process and matches its
    // error output.
    EXPECT_EXIT(
        {
            int a4 = 0;
            double a5 = 0;
            lecg("ST_LECGUSER", 43, &a4, &a5);
        },
        ::testing::ExitedWithCode(2),
        "^zeluser: I/O error on unit 30, file 'SIRUN_0043.scr': cannot open for reading: No such file or directory\n$");
}

TEST_F(ProbeSpringPropertyTest, PropertyRoutineReadsTheSIFileAndGetsArguments4And5) {
    write_file("SIRUN_0042.scr", "line one\n\nline three\n");
    int a4 = 1004, a5 = 1005;
    lecg("ST_LECGUSER", 42, &a4, &a5);
    // The routine copies each input record behind "> ", the empty one included, and then lists its
    // arguments: SI unit 30, SO unit 31 and the two values as they were before it negated them.
    EXPECT_EQ(read_file("SORUN_0042.scr"),
              "> line one\n> \n> line three\n" + list_line("LECGUSER9", {30, 31, 1004, 1005}) + "\n");
    EXPECT_EQ(a4, -1004);
    EXPECT_EQ(a5, -1005);
    EXPECT_EQ(read_file("SIRUN_0042.scr"), "line one\n\nline three\n");
    // 41 is the slot before it, still empty.
    write_file("SIRUN_0041.scr", "");
    zelhost::StdoutCapture capture;
    lecg("ST_LECGUSER", 41, &a4, &a5);
    EXPECT_EQ(capture.finish(), missing_routine_report("USER PROPERTY"));
}

}  // namespace
