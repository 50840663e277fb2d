// What differs between Linux and Windows at the library's edges, byte for byte: the line
// ends of what the library writes for the host, the file names the system rejects, and
// where a scratch unit goes once it outgrows memory.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform.hpp"
#include "argument_values.hpp"
#include "library_test.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using zeltest::ArgumentValues;
namespace args = zelhost::args;

// What ends a text line the library writes for the host to read.
#ifdef _WIN32
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

// The text with each '\n' written as this system's line end.
std::string with_line_ends(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += line_end;
        else
            out += c;
    }
    return out;
}

class PlatformTest : public zeltest::LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }

    void userwi(const std::string& name, ArgumentValues<args::ENG_USERWI>& v) {
        auto a = v.args();
        *a.name_length = static_cast<int>(name.size());
        a.file_name = const_cast<char*>(name.c_str());
        call(a);
    }
    void TearDown() override {
        host().install(zeltest::load_library(library_path()));
        LibraryTest::TearDown();
    }
};

TEST_F(PlatformTest, ListingsAndStandardOutputEndTheirLinesAsTheSystemsTextDoes) {
    // LECSEN_USR2 lists every SI record behind "> ". The SI file mixes both line ends
    // and ends without one; the records never keep a CR.
    zelhost::write_file_bytes("SIRUN_0030.scr", "first\r\nsecond\n\r\nlast");
    lecsen(30, "RUN", 3);
    EXPECT_EQ(zelhost::read_file_bytes("SORUN_0030.scr"), with_line_ends("> first\n> second\n> \n> last\n"));

    // USER_SENS2 is empty: it prints the missing user routine report.
    int type = 30;
    double argument = 0;
    zelhost::StdoutCapture capture;
    user_sens(type, &argument);
    EXPECT_EQ(capture.finish_bytes(), with_line_ends(zeltest::missing_routine_report("USER SENSOR")));
}

TEST_F(PlatformTest, RelayedLinesCarryNoLineEndWhateverTheInputFileHad) {
    zelhost::write_file_bytes("window.dat", "first\r\n\r\n   third  \r\n");
    ArgumentValues<args::ENG_USERWI> v;
    userwi("window.dat", v);
    std::vector<std::string> texts;
    for (const auto& line : host().lines()) texts.push_back(line.text);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"> first", ">", ">    third"}));
    for (const auto& text : texts) EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

#ifdef _WIN32
struct RejectedName {
    int file_number;
    std::string root;
    std::string message;  // what the process ends with
};

TEST_F(PlatformTest, FileNamesTheSystemRejectsEndTheProcess) {
    const std::string long_root(505, 'r');
    const RejectedName cases[] = {
        {12345, "run", "^zeluser: I/O error on unit 30, file 'SIrun_\\*\\*\\*\\*\\.scr': cannot open for reading: "
                       "Invalid argument\n$"},
        {-1, "run", "^zeluser: I/O error on unit 30, file 'SIrun_\\*\\*\\*\\*\\.scr': cannot open for reading: "
                    "Invalid argument\n$"},
        // 512 characters, ".scr" cut off: Windows takes no name component that long.
        {28, long_root, "^zeluser: I/O error on unit 30, file 'SI" + long_root +
                            "_0028': cannot open for reading: No such file or directory\n$"},
    };
    for (const RejectedName& c : cases)
        EXPECT_EXIT(lecsen(c.file_number, c.root, static_cast<int>(c.root.size())), ::testing::ExitedWithCode(2),
                    c.message)
            << c.file_number;
}
#endif

// Slot 55 while the spill test runs: counts the relayed lines and, at the first, lists
// the temporary folder, where the scratch unit's file then is.
struct SpillWatch {
    const fs::path* folder = nullptr;
    std::vector<std::string> files_at_first_line;
    long lines = 0;
    long long_lines = 0;
};
SpillWatch spill_watch;

void watch_write_line(char* line, int* length, int) {
    if (spill_watch.lines++ == 0)
        for (const auto& entry : fs::directory_iterator(*spill_watch.folder))
            spill_watch.files_at_first_line.push_back(entry.path().filename().string());
    if (std::string(line, static_cast<std::size_t>(*length)) == std::string(500, 'm')) ++spill_watch.long_lines;
}

TEST_F(PlatformTest, AScratchUnitPastMemoryMovesToATemporaryFileThatGoesAway) {
    zeltest::TemporaryFolder temp(workdir().string() + "-tmp");
    spill_watch = SpillWatch{};
    spill_watch.folder = &temp.path();
    auto table = host().table();
    table[55] = reinterpret_cast<void*>(&watch_write_line);
    entry<void(void**)>("set_callback")(table.data());

    // USERWI writes 3 lines, then 30000 lines of 600 characters for "MANY 30000": 18 MB,
    // past what a scratch unit keeps in memory.
    zelhost::write_file("window.dat", "MANY 30000\n");
    ArgumentValues<args::ENG_USERWI> v;
    userwi("window.dat", v);
    EXPECT_EQ(spill_watch.lines, 4 + 30000);
    EXPECT_EQ(spill_watch.long_lines, 30000);
#ifdef _WIN32
    // In the user's temporary folder while it is open, and the library's own: msvcrt's
    // tmpfile() puts its file in the root of the drive (Wine's puts it here too)...
    ASSERT_EQ(spill_watch.files_at_first_line.size(), 1u);
    EXPECT_EQ(spill_watch.files_at_first_line[0].substr(0, 3), "zel");
#else
    // An anonymous file: no name in any folder.
    EXPECT_EQ(spill_watch.files_at_first_line, std::vector<std::string>{});
#endif
    // ... and gone once the unit is closed.
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
