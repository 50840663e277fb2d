// Shared by the fuzz targets: the library's objects are linked into the fuzzer itself, with
// a minimal host (every service slot filled), a private working directory and a way to run an input
// that must end the process through the I/O layer's fatal error.
//
// The fatal path calls exit(2), which a fuzzer must not take in its own process. The
// targets therefore decide first, from an independent model of the record and its
// fields, whether an input is to end in values or in the fatal error. Inputs of the first
// kind run in the fuzzer's process (so coverage and sanitizers see them); inputs of the
// second kind run in a child process, whose exit status, standard output and standard
// error the fuzzer compares with the expected ones. The children are forked by a small
// helper process that init() forks before the fuzzer grows (forking the fuzzer itself
// costs milliseconds). Each target is linked with -Wl,--wrap=exit, so that exit() in such
// a child ends it at once with the given status, without the fuzzer's exit handlers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_args.hpp"

namespace fuzzhost {

// Installs the services and moves into a fresh temporary working directory (removed at
// exit). `fatal_body`, when given, is what run_fatal runs in a child.
void init(void (*fatal_body)(std::string_view payload) = nullptr);

// What the services saw during one input.
struct Seen {
    std::vector<std::string> lines;  // host_write_line, first `length` characters
    std::vector<int> lengths;
    std::vector<int> stops;          // host_stop codes
};
Seen& seen();
void reset();

// Standard output of the fuzzer process goes to a file; this clears it / returns it.
void clear_stdout();
std::string take_stdout();

struct Outcome {
    bool exited = false;  // true: the child called exit(); false: it returned or died
    int status = 0;       // exit status, or the signal number when it died
    std::string out, err;
};
// Runs fatal_body(payload) in a child with its own standard output and error.
Outcome run_fatal(std::string_view payload);

// Prints a report with the input and aborts, so that the fuzzer records a crash.
[[noreturn]] void mismatch(const std::string& what, const std::uint8_t* data, std::size_t size);

// Files of the working directory.
void write_file(const std::string& name, std::string_view contents);
std::string read_file(const std::string& name);
bool exists(const std::string& name);
void clear_directory();

// The records of a formatted file as the runtime reads them: split at '\n', a '\r' just
// before it dropped, a last line without '\n' counts when it is not empty.
std::vector<std::string_view> records(std::string_view file);

// One formatted READ of the first record of a file, numeric fields in order, as the
// runtime takes them: a comma ends a field, a carriage return that a field reaches ends
// the record. The READ meets the end of the file when the record is the file's last, has
// no line end, and the READ took none of its characters nor came to a carriage return.
class FirstRecordRead {
public:
    explicit FirstRecordRead(std::string_view file);
    std::string_view numeric(int w);  // the next field
    bool end_of_file() const;

private:
    std::string_view rest_;
    bool cr_after_, unterminated_;
    std::size_t taken_ = 0;
    bool at_cr_ = false;
};

// The I/O layer's fatal message for a named unit.
std::string fatal_message(int unit, const std::string& file, const std::string& reason);

// The fatal body run in a child with `payload` must exit with status 2, the fatal message
// for `reason` on unit 30 (`si_name`) on standard error and exactly `out` on standard
// output; else a mismatch.
void expect_si_fatal(std::string_view payload, const std::string& si_name, const std::string& reason,
                     const std::string& out, const std::uint8_t* data, std::size_t size);

// The address of an entry point linked into the fuzzer, by name.
void* entry_point(const char* name);

// Calls the entry point of an argument struct, linked into the fuzzer.
template <class Args>
void call(const Args& args) {
    args.call(entry_point(Args::entry_name));
}

// Runs a call with the services' record and standard output cleared; what it printed.
template <class Call>
std::string traced_run(Call& call) {
    reset();
    clear_stdout();
    call.run();
    return take_stdout();
}

}  // namespace fuzzhost
