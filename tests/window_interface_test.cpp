// The user window (ST_USERWIS, ST_USERWIS_INI, ENG_USERWI) and the failure models of type 2
// interfaces (ENG_USERINT, ENG_GET_UINTBUF_VAR), through a real load of the library.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform.hpp"
#include "argument_values.hpp"
#include "library_test.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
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

// Loads the library, calls its window and interface-failure entries and compares what the host
// gets back: relayed lines, stop codes, reports, argument values and the files left in the working
// directory. The fixture's helpers build each argument list from an ArgumentValues object, whose
// argument k starts as 1000 + k, and replace only the type, name or length under test. The
// interface buffer outlives a call, so set_buffer has to come before the userint call that should
// see its values. WindowInterfaceTest meets empty slots that report themselves, while the probe
// fixture meets routines that echo their input and negate arguments.
Line line(const std::string& text, int thread_index) {
    return {text, static_cast<int>(text.size()), 500, thread_index};
}

// Every file of a directory with its contents.
std::map<std::string, std::string> directory_contents(const fs::path& dir) {
    // The map sorts by name, so a comparison does not depend on the order in which the directory
    // is read, and a leftover file or subdirectory makes it fail.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = entry.is_regular_file() ? read_file(entry.path().string()) : "<dir>";
    return files;
}

// Files the process holds open: its descriptors on Linux, its handles on Windows.
std::size_t open_descriptor_count() {
#ifdef _WIN32
    DWORD handles = 0;
    // A failed query gives 0, as a missing /proc does below.
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? handles : 0;
#else
    std::error_code ec;
    if (!fs::exists("/proc/self/fd", ec)) return 0;
    std::size_t n = 0;
    // Listing the directory opens a descriptor too. It is counted each time, so it cancels out
    // when two counts are compared. The error_code forms keep a failure from throwing.
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
#endif
}

// The probe's buffer line as the host gets it: the list-directed record of "BUFFER", the
// integer and the nine values, less the trailing blanks of the last value. Written here
// for values 0 and 1 <= |v| < 10 only, which take 16 decimals.
std::string buffer_line(int integer, const double (&values)[9]) {
    std::string text = list_line("BUFFER", {integer});
    for (double v : values) {
        char field[32];
        // One blank, 20 columns and five blanks make 26 characters, which fit the 32 of the field.
        // The value 1 takes 18 of the 20 columns and -1 takes 19.
        std::snprintf(field, sizeof field, " %20.16f     ", v);
        text += field;
    }
    // Cuts the blanks that follow the last value, since the host's line ends at its last nonblank
    // character.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

class WindowInterfaceTest : public zeltest::LibraryTest {
protected:
    // ENG_USERINT(type, 2..6).
    void userint(int type, ArgumentValues<args::ENG_USERINT>& v) {
        // The pointers lead into v, so a test can read from v afterwards what the routine wrote.
        // The type overwrites argument 1, which is why checks of unchanged values begin at 2.
        auto a = v.args();
        *a.failure_type = type;
        call(a);
    }
    void set_buffer(int integer, const double (&values)[9]) {
        double d[9];
        // The fields need pointers to non-const values. Both d and integer are gone when this
        // helper returns, so what a later userint call shows must come from the library's own
        // copy.
        for (int k = 0; k < 9; ++k) d[k] = values[k];
        args::ENG_GET_UINTBUF_VAR a;
        a.integer = &integer;
        // The order of this list ties v1 to values[0] and so on up to v9 and values[8].
        const auto fields = {&a.v1, &a.v2, &a.v3, &a.v4, &a.v5, &a.v6, &a.v7, &a.v8, &a.v9};
        int k = 0;
        for (double** field : fields) *field = &d[k++];
        call(a);
    }
    // ENG_USERWI(name, length, 3..26).
    void userwi(const std::string& name, int length, ArgumentValues<args::ENG_USERWI>& v) {
        // The length is passed apart from the name, so that a test can send one that is shorter
        // than the text, counts trailing blanks or is negative.
        auto a = v.args();
        *a.name_length = length;
        // The field is a plain char pointer, hence the cast. The name must stay alive until the
        // call returns.
        a.file_name = const_cast<char*>(name.c_str());
        call(a);
    }
    // ST_USERWIS (13 arguments) or ST_USERWIS_INI (12): root, length, 3..N.
    template <class Args>
    void userwis(const std::string& root, int length, ArgumentValues<Args>& v) {
        // Arguments 1 and 2 are replaced here, so comparisons of the remaining values begin at 3.
        auto a = v.args();
        *a.root_length = length;
        a.root = const_cast<char*>(root.c_str());
        call(a);
    }
};

class ProbeWindowInterfaceTest : public WindowInterfaceTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
};

const double zeros[9] = {};
const double one_to_nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// Differs from one_to_nine in every position, so a field that is not replaced shows up in the
// relayed line.
const double minus_one_to_nine[9] = {-1, -2, -3, -4, -5, -6, -7, -8, -9};

// ---- interface failure ----

// Needs a process in which no test has set the buffer yet, as each test has under ctest.
TEST_F(ProbeWindowInterfaceTest, InterfaceFailureBufferIsZeroBeforeItIsSet) {
    ArgumentValues<args::ENG_USERINT> v;
    userint(38, v);
    // The third number is the scratch unit, 310000 plus the thread index: 310001 here on thread 1,
    // 310003 in the next test on thread 3. The other five are arguments 2 to 6.
    EXPECT_EQ(relayed(host().lines()), (std::vector<Line>{line(list_line("USERINT5", {1002, 1003, 310001, 1004, 1005, 1006}), 1),
                                                         line(buffer_line(0, zeros), 1)}));
}

TEST_F(ProbeWindowInterfaceTest, InterfaceFailureRoutineGetsItsArgumentsTheScratchUnitAndTheBuffer) {
    // Has to precede the call, because both the scratch unit and the index expected with each
    // relayed line follow from it.
    zelhost::Services::set_thread_index(3);
    set_buffer(5, one_to_nine);
    ArgumentValues<args::ENG_USERINT> v;
    zelhost::StdoutCapture capture;
    userint(38, v);
    EXPECT_EQ(capture.finish(), "");
    const std::string arguments = list_line("USERINT5", {1002, 1003, 310003, 1004, 1005, 1006});
    EXPECT_EQ(relayed(host().lines()), (std::vector<Line>{line(arguments, 3), line(buffer_line(5, one_to_nine), 3)}));
    EXPECT_EQ(v[2], -1002);  // written through the addresses handed to ENG_USERINT
    EXPECT_EQ(v[6], -1006);
    EXPECT_EQ(host().call_count(28), 1);
    EXPECT_TRUE(host().stop_codes().empty());

    // The routine added 100 to the buffer's integer: the change stays until the buffer is set again.
    host().reset();
    ArgumentValues<args::ENG_USERINT> w;
    userint(38, w);
    // The buffer was not set again, so the integer is 5 + 100 = 105, while the nine values are as
    // before.
    EXPECT_EQ(relayed(host().lines()), (std::vector<Line>{line(arguments, 3), line(buffer_line(105, one_to_nine), 3)}));

    // Setting it again replaces all ten fields.
    host().reset();
    set_buffer(-7, minus_one_to_nine);
    ArgumentValues<args::ENG_USERINT> x;
    userint(38, x);
    // The second call left 205 in the integer; -7 shows that it was replaced and not added to.
    EXPECT_EQ(relayed(host().lines()),
              (std::vector<Line>{line(arguments, 3), line(buffer_line(-7, minus_one_to_nine), 3)}));
}

TEST_F(WindowInterfaceTest, InterfaceFailureTypesReachTheirSlotsWithTheirOptionTexts) {
    struct Case {
        int type;
        std::string option;
    };
    // The types with a slot are 29 to 31 and 37 to 42. The entries without a text include the
    // neighbours on each side, 28, 32, 36 and 43. The wording differs between 29, 30 and the rest,
    // and the comparison is exact.
    const Case cases[] = {
        {29, "INT TYPE2 FAILURE MODEL"},       {30, "INTERFACE TYPE 2 FAILURE MODEL"},
        {31, "INTERFACE TYPE2 FAILURE MODEL"}, {37, "INTERFACE TYPE2 FAILURE MODEL"},
        {38, "INTERFACE TYPE2 FAILURE MODEL"}, {39, "INTERFACE TYPE2 FAILURE MODEL"},
        {40, "INTERFACE TYPE2 FAILURE MODEL"}, {41, "INTERFACE TYPE2 FAILURE MODEL"},
        {42, "INTERFACE TYPE2 FAILURE MODEL"}, {28, ""},
        {32, ""},                              {33, ""},
        {36, ""},                              {43, ""},
    };
    set_buffer(5, one_to_nine);
    for (const Case& c : cases) {
        host().reset();
        ArgumentValues<args::ENG_USERINT> v;
        zelhost::StdoutCapture capture;
        userint(c.type, v);
        EXPECT_EQ(capture.finish(), report_for(c.option)) << "type " << c.type;
        EXPECT_EQ(host().stop_codes(), stops_for(c.option)) << "type " << c.type;
        EXPECT_TRUE(host().lines().empty()) << "type " << c.type;
        EXPECT_EQ(host().call_count(28), 1) << "type " << c.type;
        // A newly built ArgumentValues holds the starting values, so equality means that none of
        // arguments 2 to 6 was written.
        EXPECT_EQ(v.range(2, 6), ArgumentValues<args::ENG_USERINT>().range(2, 6)) << "type " << c.type;
    }
    // After all the types no scratch file may remain in the working directory.
    EXPECT_TRUE(fs::is_empty(workdir()));
}

// ---- user window, starter ----

TEST_F(WindowInterfaceTest, StarterWindowEntriesUseFileNumber1AndReportTheirSlots) {
    struct Case {
        const char* entry;
        std::string root;
        int length;
        std::string suffix;  // the file names after "SI" / "SO"
        std::string option;
    };
    // The root is its first `length` characters: RUNX with 3 becomes RUN, while 0 and -2 leave it
    // empty, so the names start SI_0001 and SO_0001.
    const Case cases[] = {
        {"ST_USERWIS", "RUN", 3, "RUN_0001.scr", "USER WINDOWS READ"},
        {"ST_USERWIS_INI", "RUN", 3, "RUN_0001.scr", "USER WINDOWS INITIALIZATION"},
        {"ST_USERWIS", "RUNX", 3, "RUN_0001.scr", "USER WINDOWS READ"},
        {"ST_USERWIS", "RUN", 0, "_0001.scr", "USER WINDOWS READ"},
        {"ST_USERWIS_INI", "RUN", -2, "_0001.scr", "USER WINDOWS INITIALIZATION"},
    };
    for (const Case& c : cases) {
        host().reset();
        // The input file must be there before the call; the SO file is left for the call to
        // create.
        write_file("SI" + c.suffix, "window input\n");
        zelhost::StdoutCapture capture;
        // The comparison goes through std::string because comparing the two char pointers would
        // compare addresses.
        bool read = std::string(c.entry) == "ST_USERWIS";
        // Both sets exist in every case, and the one not passed on keeps its starting values, so
        // the checks below need no branch.
        ArgumentValues<args::ST_USERWIS> v13;
        ArgumentValues<args::ST_USERWIS_INI> v12;
        if (read)
            userwis(c.root, c.length, v13);
        else
            userwis(c.root, c.length, v12);
        EXPECT_EQ(capture.finish(), missing_routine_report(c.option)) << c.entry << " " << c.root << " " << c.length;
        EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
        // Comparing the whole directory shows at once that the input is unchanged, that the output
        // was created empty and that nothing else was left.
        EXPECT_EQ(directory_contents(workdir()),
                  (std::map<std::string, std::string>{{"SI" + c.suffix, "window input\n"}, {"SO" + c.suffix, ""}}))
            << c.entry << " " << c.root << " " << c.length;
        EXPECT_EQ(v13.range(3, 13), ArgumentValues<args::ST_USERWIS>().range(3, 13));
        EXPECT_EQ(v12.range(3, 12), ArgumentValues<args::ST_USERWIS_INI>().range(3, 12));
        // Cases share suffixes, so a remaining SO file would hide that a later call created none,
        // and files of another root would upset the directory comparison.
        fs::remove("SI" + c.suffix);
        fs::remove("SO" + c.suffix);
    }
}

TEST_F(ProbeWindowInterfaceTest, StarterWindowRoutineGetsTheUnitsThenArguments3To13) {
    write_file("SIRUN_0001.scr", "first\n\nthird\n");
    ArgumentValues<args::ST_USERWIS> v;
    userwis("RUN", 3, v);
    // The numbers are units 30 and 31 and then arguments 3 to 13. They are taken from a new object
    // because the routine has already changed v. In the file the empty input line keeps its blank
    // after the sign, unlike in lines relayed to the host.
    EXPECT_EQ(read_file("SORUN_0001.scr"),
              "> first\n> \n> third\n" + list_line("USERWIS", joined({{30, 31}, ArgumentValues<args::ST_USERWIS>().range(3, 13)})) + "\n");
    EXPECT_EQ(v[3], -1003);
    EXPECT_EQ(v[13], -1013);
    EXPECT_TRUE(host().stop_codes().empty());
}

// ---- user window, engine ----

TEST_F(WindowInterfaceTest, EngineWindowReportsKeepsItsInputFileAndRelaysNothing) {
    write_file("window.dat", "window input\n");
    ArgumentValues<args::ENG_USERWI> v;
    zelhost::StdoutCapture capture;
    userwi("window.dat", 10, v);
    EXPECT_EQ(capture.finish(), missing_routine_report("USER WINDOW"));
    EXPECT_EQ(host().stop_codes(), std::vector<int>{2});
    EXPECT_TRUE(host().lines().empty());
    EXPECT_EQ(host().call_count(28), 0);
    // Only the input file may remain; neither a listing nor a scratch file is left beside it.
    EXPECT_EQ(directory_contents(workdir()), (std::map<std::string, std::string>{{"window.dat", "window input\n"}}));
    EXPECT_EQ(v.range(3, 26), ArgumentValues<args::ENG_USERWI>().range(3, 26));
}

TEST_F(ProbeWindowInterfaceTest, EngineWindowRoutineReadsItsInputFileAndTheHostGetsEveryLineOfItsListing) {
    // The folder lies beside the working directory and not in it, so it does not appear in the
    // directory comparison below.
    zeltest::TemporaryFolder temp(workdir().string() + "-tmp");
    write_file("window.dat", "first\n\n   third  \n");
    // Counted before the call, so that the count at the end reveals a file the call left open.
    const std::size_t descriptors = open_descriptor_count();
    ArgumentValues<args::ENG_USERWI> v;
    zelhost::Services::set_thread_index(4);
    userwi("window.dat", 10, v);
    // The order is that of the listing: three echoed input lines, units 30 and 31 with arguments 3
    // to 26, an empty line and the long one. Blanks inside a line survive, so the third input line
    // has four of them after the sign.
    EXPECT_EQ(relayed(host().lines()),
              (std::vector<Line>{
                  line("> first", 4),
                  line(">", 4),  // "> ": trailing blanks do not count
                  line(">    third", 4),
                  line(list_line("USERWI", joined({{30, 31}, ArgumentValues<args::ENG_USERWI>().range(3, 26)})), 4),
                  line("", 4),
                  line("abc", 4),  // 600 characters whose first 500 end in blanks
              }));
    EXPECT_EQ(v[3], -1003);
    EXPECT_EQ(v[26], -1026);
    EXPECT_EQ(host().call_count(28), 0);
    EXPECT_TRUE(host().stop_codes().empty());
    // The input file is kept; no scratch file is left, nor held open.
    EXPECT_EQ(directory_contents(workdir()), (std::map<std::string, std::string>{{"window.dat", "first\n\n   third  \n"}}));
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST_F(ProbeWindowInterfaceTest, EngineWindowListingTooLargeForMemoryIsRelayedWholeAndRemoved) {
    zeltest::TemporaryFolder temp(workdir().string() + "-tmp");
    constexpr int many = 30000;  // 18 MB of listing
    // The input line itself tells the probe how many long lines to write.
    write_file("window.dat", "MANY " + std::to_string(many) + "\n");
    const std::size_t descriptors = open_descriptor_count();
    ArgumentValues<args::ENG_USERWI> v;
    userwi("window.dat", 10, v);
    auto lines = relayed(host().lines());
    // One echoed line, the argument line, an empty one and abc come before the long ones, so 30004
    // are expected. The assertion must stop the test, since lines[0] and lines[3] are read next.
    ASSERT_EQ(lines.size(), 4u + many);
    EXPECT_EQ(lines[0], line("> MANY 30000", 1));
    EXPECT_EQ(lines[3], line("abc", 1));
    std::size_t cut = 0;
    // Each long line must arrive cut to 500 characters. Counting the matches gives one result
    // instead of a possible 30000 failures.
    for (std::size_t k = 4; k < lines.size(); ++k) cut += lines[k] == line(std::string(500, 'm'), 1);
    EXPECT_EQ(cut, static_cast<std::size_t>(many));
    EXPECT_EQ(directory_contents(workdir()), (std::map<std::string, std::string>{{"window.dat", "MANY 30000\n"}}));
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST_F(ProbeWindowInterfaceTest, EngineWindowFileNameIsTheFirstLengthCharactersLessTrailingBlanks) {
    struct Case {
        std::string name;
        int length;
        std::string first_line;  // the probe echoes the file it was given
    };
    // Three blanks counted in length 13 are dropped, and length 10 cuts window.dat.old down to
    // window.dat; only 14 reaches the longer name.
    const Case cases[] = {
        {"window.dat", 10, "> W"},
        {"window.dat   ", 13, "> W"},
        {"window.dat.old", 10, "> W"},
        {"window.dat.old", 14, "> OLD"},
    };
    // Both files exist with different contents, so a wrongly formed name opens the other one and
    // shows in the first echoed line.
    write_file("window.dat", "W\n");
    write_file("window.dat.old", "OLD\n");
    for (const Case& c : cases) {
        host().reset();
        ArgumentValues<args::ENG_USERWI> v;
        userwi(c.name, c.length, v);
        auto lines = host().lines();
        // Stops the test before lines[0] is read from an empty list.
        ASSERT_FALSE(lines.empty()) << c.name << " " << c.length;
        EXPECT_EQ(lines[0].text, c.first_line) << c.name << " " << c.length;
    }
    EXPECT_EQ(directory_contents(workdir()),
              (std::map<std::string, std::string>{{"window.dat", "W\n"}, {"window.dat.old", "OLD\n"}}));
}

TEST_F(WindowInterfaceTest, EngineWindowInputFileThatCannotBeOpenedEndsTheProcess) {
    ArgumentValues<args::ENG_USERWI> v;
    // The call ends the process, so it runs in a child. The anchors require that this message is
    // all that stderr receives.
    EXPECT_EXIT(userwi("missing.dat", 11, v), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30, file 'missing.dat': cannot open for reading: No such file or "
                "directory\n$");
    // A negative length leaves no name at all.
    write_file("window.dat", "W\n");
    // Although window.dat exists it is not opened, and with no name to show the message leaves out
    // its file part.
    EXPECT_EXIT(userwi("window.dat", -1, v), ::testing::ExitedWithCode(2),
                "^zeluser: I/O error on unit 30: cannot open for reading: No such file or directory\n$");
}

}  // namespace
