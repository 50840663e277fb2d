// The "(A)" record reader on arbitrary file contents: zeluser::read_record on a unit
// connected to a named file must hand out exactly the file's records; the engine scratch
// relay must hand each of them to host_write_line as the 500-character line variable; a
// record written after reading k records of a read-write file replaces the rest of it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/channels/channels.hpp"
#include "frame/io/units.hpp"
#include "harness.hpp"
#include "zeluser/io.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned keep = data[0] % 4;
    std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<std::string_view> expected = fuzzhost::records(file);
    fuzzhost::write_file("REC.scr", file);

    // Reading every record, then end of file, twice: end of file stays end of file.
    zeluser::io::open_file(30, "REC.scr", zeluser::io::Access::read_only);
    std::string_view record;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (!zeluser::read_record(30, record)) fuzzhost::mismatch("end of file too early at record " + std::to_string(k), data, size);
        if (record != expected[k]) fuzzhost::mismatch("record " + std::to_string(k) + " differs", data, size);
    }
    if (zeluser::read_record(30, record) || zeluser::read_record(30, record))
        fuzzhost::mismatch("a record after the last one", data, size);
    zeluser::io::close_unit(30);
    if (fuzzhost::read_file("REC.scr") != file) fuzzhost::mismatch("reading changed the file", data, size);

    // The relay of the same records through the engine scratch unit.
    fuzzhost::reset();
    const int unit = zeluser::io::engine_scratch_base + 1;
    zeluser::io::open_scratch(unit);
    for (std::string_view r : expected) zeluser::write_record(unit, r);
    zeluser::channel::relay_and_close(unit);
    const auto& seen = fuzzhost::seen();
    if (seen.lines.size() != expected.size()) fuzzhost::mismatch("relayed line count", data, size);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::string line(expected[k].substr(0, 500));
        line.resize(500, ' ');
        std::size_t end = line.find_last_not_of(' ');
        line.resize(end == std::string::npos ? 0 : end + 1);
        if (seen.lines[k] != line || seen.lengths[k] != int(line.size()))
            fuzzhost::mismatch("relayed line " + std::to_string(k), data, size);
    }

    // A read-write unit: read `keep` whole records (ended by '\n'), write one, close.
    std::size_t offset = 0;
    unsigned read = 0;
    while (read < keep) {
        std::size_t nl = file.find('\n', offset);
        if (nl == std::string_view::npos) break;
        offset = nl + 1;
        ++read;
    }
    zeluser::io::open_file(31, "REC.scr", zeluser::io::Access::read_write);
    for (unsigned k = 0; k < read; ++k)
        if (!zeluser::read_record(31, record)) fuzzhost::mismatch("read-write unit: end of file too early", data, size);
    zeluser::write_record(31, "NEW");
    zeluser::io::close_unit(31);
    std::string after(file.substr(0, offset));
    after += "NEW\n";
    if (fuzzhost::read_file("REC.scr") != after) fuzzhost::mismatch("read-write unit: file after the write", data, size);
    return 0;
}
