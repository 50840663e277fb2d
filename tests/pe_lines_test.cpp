// The crash report's source lines of PE modules: the reader's answers against the MinGW tool
// chain's addr2line for every address of the code of DLLs it built, and files cut short or
// damaged, which the report in a crashing process must survive.
#include "platform/pe_lines.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>


namespace {

using zelhost::platform::pe_source_line;

std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Sample {
    std::string path, bytes;
    std::uint64_t image_base = 0, text_start = 0, text_size = 0;  // .text as an offset from the base
    std::uint64_t line_at = 0, line_size = 0;                      // .debug_line in the file
};

// The DLL's layout as objdump gives it.
Sample sample(const std::string& path) {
    Sample s{path, file_bytes(path)};
    std::smatch m;
    const std::string headers = command_output(std::string(MINGW_OBJDUMP) + " -h " + path);
    const std::string privates = command_output(std::string(MINGW_OBJDUMP) + " -p " + path);
    if (std::regex_search(privates, m, std::regex("ImageBase\\s+([0-9a-f]+)"))) s.image_base = std::stoull(m[1], nullptr, 16);
    if (std::regex_search(headers, m, std::regex("\\.text\\s+([0-9a-f]+)\\s+([0-9a-f]+)"))) {
        s.text_size = std::stoull(m[1], nullptr, 16);
        s.text_start = std::stoull(m[2], nullptr, 16) - s.image_base;
    }
    if (std::regex_search(headers, m, std::regex("\\.debug_line\\s+([0-9a-f]+)\\s+[0-9a-f]+\\s+[0-9a-f]+\\s+([0-9a-f]+)"))) {
        s.line_size = std::stoull(m[1], nullptr, 16);
        s.line_at = std::stoull(m[2], nullptr, 16);
    }
    return s;
}

std::vector<std::string> samples() {
    std::vector<std::string> out;
    std::stringstream list(PE_LINE_SAMPLES);
    for (std::string path; std::getline(list, path, ',');) out.push_back(path);
    return out;
}

// addr2line's answers, one a line, with no line as an empty one.
std::vector<std::string> addr2line(const Sample& s, const std::vector<std::uint64_t>& offsets) {
    const std::string addresses = s.path + ".addresses";
    {
        std::ofstream out(addresses);
        for (std::uint64_t o : offsets) out << std::hex << "0x" << s.image_base + o << "\n";
    }
    std::vector<std::string> lines;
    std::stringstream out(command_output(std::string(MINGW_ADDR2LINE) + " -e " + s.path + " < " + addresses));
    const std::regex discriminator(" \\(discriminator [0-9]+\\)$");
    for (std::string line; std::getline(out, line);) {
        line = std::regex_replace(line, discriminator, "");
        if (line.rfind("??:", 0) == 0 || line.back() == '?') line.clear();
        lines.push_back(line);
    }
    return lines;
}

TEST(PeLines, EveryAddressOfTheCodeHasTheLineAddr2lineGives) {
    for (const std::string& path : samples()) {
        Sample s = sample(path);
        ASSERT_GT(s.text_size, 0u) << path;
        std::vector<std::uint64_t> offsets;
        // Past its end too: an address beyond the code has no line.
        for (std::uint64_t o = s.text_start; o < s.text_start + s.text_size + 64; ++o) offsets.push_back(o);
        std::vector<std::string> expected = addr2line(s, offsets);
        ASSERT_EQ(expected.size(), offsets.size()) << path;
        int differ = 0, in_source = 0, in_header = 0;
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            std::string line = pe_source_line(s.bytes, offsets[k]);
            in_source += line.rfind(std::string(PE_LINE_SOURCE) + ":", 0) == 0;
            in_header += line.find("/sample_part.hpp:") != std::string::npos;
            if (line != expected[k] && ++differ <= 5)
                ADD_FAILURE() << path << " +0x" << std::hex << offsets[k] << ": " << line << " where addr2line gives "
                              << expected[k];
        }
        EXPECT_EQ(differ, 0) << path;
        EXPECT_GT(in_source, 0) << path;
        EXPECT_GT(in_header, 0) << path;
    }
}

TEST(PeLines, AnythingButCodeHasNoLine) {
    Sample s = sample(samples().front());
    for (std::uint64_t offset : {std::uint64_t(0), s.text_start - 1, ~std::uint64_t(0), std::uint64_t(0) - s.image_base})
        EXPECT_EQ(pe_source_line(s.bytes, offset), "") << std::hex << offset;
    for (const char* bytes : {"", "MZ", "not a PE file at all, but long enough to have a header offset in it......."})
        EXPECT_EQ(pe_source_line(bytes, s.text_start), "");
}

// The lines of the sample's own code, as the whole file gives them.
std::vector<std::pair<std::uint64_t, std::string>> source_lines(const Sample& s) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (std::uint64_t o = s.text_start; o < s.text_start + s.text_size; ++o) {
        std::string line = pe_source_line(s.bytes, o);
        if (line.rfind(PE_LINE_SOURCE, 0) == 0 && (out.empty() || out.back().second != line)) out.emplace_back(o, line);
    }
    return out;
}

TEST(PeLines, AFileCutShortGivesTheLineOrNone) {
    for (const std::string& path : samples()) {
        Sample s = sample(path);
        auto lines = source_lines(s);
        ASSERT_FALSE(lines.empty()) << path;
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n < 1024; ++n) lengths.push_back(n);
        for (std::size_t n = 1024; n < s.bytes.size(); n += 257) lengths.push_back(n);
        // Every cut inside the line tables.
        for (std::size_t n = s.line_at; n < s.line_at + s.line_size && n < s.bytes.size(); n += 3) lengths.push_back(n);
        int found = 0;
        for (std::size_t n : lengths) {
            const std::string_view cut(s.bytes.data(), n);
            for (const auto& [offset, line] : lines) {
                std::string got = pe_source_line(cut, offset);
                if (got.empty()) continue;
                ++found;
                ASSERT_EQ(got, line) << path << " cut at " << n;
            }
        }
        EXPECT_GT(found, 0) << path;  // cuts after the tables keep every line
    }
}

TEST(PeLines, DamagedLineTablesNeverReadOutsideTheFile) {
    Sample s = sample(samples().front());
    auto lines = source_lines(s);
    ASSERT_FALSE(lines.empty());
    // Each byte of the tables' start (the headers, directories and files, the first
    // programs) set to each of a few values that mean the most to a reader.
    const std::size_t end = std::min<std::size_t>(s.line_at + std::min<std::uint64_t>(s.line_size, 2048), s.bytes.size());
    for (std::size_t at = s.line_at; at < end; ++at) {
        for (unsigned char value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            std::string damaged = s.bytes;
            damaged[at] = static_cast<char>(value);
            for (std::size_t k = 0; k < lines.size(); k += 3) (void)pe_source_line(damaged, lines[k].first);
        }
    }
}

}  // namespace
