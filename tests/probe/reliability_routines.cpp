// User routines of the probe build for the reliability tests. LECSEN_USR1 (ST_LECSEN type
// 29) runs the commands of its SI records, one per record:
//   write N TAG     N records of 100 characters, "TAG" and the record number, into the SO file
//   writepid N      the same, tagged with the process id
//   rename A B      renames file A to B;  create A TEXT  writes the file A holding "TEXT\n"
//   touch A         creates the empty file A;  exit C  calls exit(C)
//   print N TAG     N records "TAG" and the record number on standard output (unit 6)
// USERINT7 (ENG_USERINT type 40) prints " BEFORE" on standard output, then does what its
// argument 1, a C string, says: "segv", "overflow" (of the stack), "throw", "abort", "exit",
// "hang" (creates the file "hanging" and waits for ever).
// USERINT8 (ENG_USERINT type 41) takes argument 1 as a std::atomic<int>: it sets it to 1 and
// waits until the caller sets it to 2, holding its thread's scratch unit meanwhile.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "zeluser/io.hpp"
#include "zeluser/slots.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

void write_lines(int unit, int count, const std::string& tag) {
    for (int k = 0; k < count; ++k) {
        std::string line = tag + " " + std::to_string(k);
        line.resize(100, '.');
        zeluser::write_record(unit, line);
    }
}

}  // namespace

extern "C" void LECSEN_USR1(int* si_unit, int* so_unit) {
    std::string_view record;
    while (zeluser::read_record(*si_unit, record)) {
        const std::string command(record);
        char a[256] = {}, b[256] = {};
        int n = 0;
        if (std::sscanf(command.c_str(), "write %d %255s", &n, a) == 2) {
            write_lines(*so_unit, n, a);
        } else if (std::sscanf(command.c_str(), "print %d %255s", &n, a) == 2) {
            for (int k = 0; k < n; ++k) zeluser::ListRecord(zeluser::standard_output_unit) << a << k;
        } else if (std::sscanf(command.c_str(), "writepid %d", &n) == 1) {
            write_lines(*so_unit, n, "P" + std::to_string(getpid()));
        } else if (std::sscanf(command.c_str(), "rename %255s %255s", a, b) == 2) {
            std::rename(a, b);
        } else if (std::sscanf(command.c_str(), "create %255s %255s", a, b) == 2) {
            if (std::FILE* f = std::fopen(a, "wb")) {
                std::fprintf(f, "%s\n", b);
                std::fclose(f);
            }
        } else if (std::sscanf(command.c_str(), "touch %255s", a) == 1) {
            if (std::FILE* f = std::fopen(a, "wb")) std::fclose(f);
        } else if (std::sscanf(command.c_str(), "exit %d", &n) == 1) {
            std::exit(n);
        }
    }
}

extern "C" void USERINT8(ZELUSER_FAMILY_USERINT) {
    auto* state = static_cast<std::atomic<int>*>(a1);
    zeluser::write_record(*unit, "held");
    state->store(1);
    while (state->load() != 2) std::this_thread::yield();
}

namespace {

volatile int stop_recursing = 0;

// Never returns until the stack is gone: the flag is never set.
int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (stop_recursing) return 0;
    return recurse(depth + 1) + frame[0];
}

}  // namespace

extern "C" void USERINT7(ZELUSER_FAMILY_USERINT) {
    const char* command = static_cast<const char*>(a1);
    zeluser::ListRecord(zeluser::standard_output_unit) << "BEFORE";
    // Not a null pointer, which the undefined behaviour sanitizer would report first.
    volatile std::uintptr_t bad_address = 16;
    if (std::strcmp(command, "segv") == 0) *reinterpret_cast<volatile int*>(bad_address) = 1;
    if (std::strcmp(command, "overflow") == 0) recurse(0);
    if (std::strcmp(command, "throw") == 0) throw std::runtime_error("probe failure");
    if (std::strcmp(command, "abort") == 0) std::abort();
    if (std::strcmp(command, "exit") == 0) std::exit(5);
    if (std::strcmp(command, "hang") == 0) {
        if (std::FILE* f = std::fopen("hanging", "wb")) std::fclose(f);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}
