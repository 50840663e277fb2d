// The fixture of the reliability tests: the probe build, whose LECSEN_USR1 runs the
// commands of its SI file and whose USERINT7 and USERINT8 crash or hold their unit on
// request (tests/probe/reliability_routines.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "library_test.hpp"
#include "core/entry_args.hpp"

namespace zeltest {

using zelhost::read_file_bytes;
using zelhost::write_file_bytes;

// What LECSEN_USR1's "write N TAG" lists.
inline std::string listing(int count, const std::string& tag) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        std::string line = tag + " " + std::to_string(k);
        line.resize(100, '.');
        out += line + "\n";
    }
    return out;
}

inline bool is_prefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The list-directed integer field: right-aligned in 11 characters.
inline std::string i11(long long v) {
    std::string s = std::to_string(v);
    return std::string(11 - s.size(), ' ') + s;
}

class ReliabilityTest : public zeltest::LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
    void* symbol(const char* name) { return zeltest::load_library(library_path()).symbol(name); }

    // ST_LECSEN type 29: LECSEN_USR1 runs the commands of SI<root>_0029.scr.
    void script(const std::string& root) {
        int type = 29, length = static_cast<int>(root.size());
        zelhost::args::ST_LECSEN a;
        a.sensor_type = &type;
        a.root = const_cast<char*>(root.c_str());
        a.root_length = &length;
        a.call(symbol(a.entry_name));
    }
    void script(const std::string& root, const std::string& commands) {
        write_file_bytes("SI" + root + "_0029.scr", commands);
        script(root);
    }

    // ENG_RUSER of type 31: RUSER31 writes `count` lines (of `length` characters, or
    // list-directed ones naming the unit and `tag` when 0), then an empty one.
    void ruser31(int count, int length = 0, int tag = 7) {
        std::int32_t request[4] = {count, tag, length, -1};
        std::vector<double> unread(64, 0.0);
        int type = 31;
        zelhost::args::ENG_RUSER a(unread.data());
        a.spring_type = &type;
        a.a1 = request;
        a.call(symbol(a.entry_name));
    }

    // ENG_USERINT of type 41: USERINT8 holds the thread's scratch unit until `state` is 2.
    void userint41(std::atomic<int>* state) {
        int type = 41;
        void* unused = nullptr;
        zelhost::args::ENG_USERINT a(&unused);
        a.failure_type = &type;
        a.a1 = state;
        a.call(symbol(a.entry_name));
    }

    // ENG_USERINT of type 40 on thread index 3: USERINT7 prints " BEFORE" on standard
    // output and then does `command` ("segv", "overflow", "throw", "abort", "exit").
    void userint40(const char* command) {
        zelhost::Services::set_thread_index(3);
        int type = 40;
        void* unused = nullptr;
        zelhost::args::ENG_USERINT a(&unused);
        a.failure_type = &type;
        a.a1 = const_cast<char*>(command);
        a.call(symbol(a.entry_name));
    }
};

}  // namespace zeltest
