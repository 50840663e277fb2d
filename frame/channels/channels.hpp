// The two channels between the routines' units and the host: the starter's SI/SO files
// and the engine scratch relay.
#pragma once
#include <cstddef>
#include <string>

#include "frame/dispatch/dispatch_scope.hpp"
#include "frame/io/units.hpp"
#include "zeluser/services.hpp"

namespace zeluser::channel {

inline constexpr int si_unit = 30;
inline constexpr int so_unit = 31;
inline constexpr std::size_t name_capacity = 512;
inline constexpr int relay_line_capacity = 500;

// "SI" or "SO", the root name's first max(0, root_length) characters, "_", the file number
// in four digits ("****" outside 0..9999) and ".scr"; cut after 512 characters, trailing
// blanks dropped.
std::string starter_file_name(const char* prefix, int file_number, const char* root, int root_length);

// Connects the SI file to unit 30 (unless `with_si` is false) and the SO file to unit 31
// for the lifetime of the object; closes 30, then 31, keeping both files.
class StarterFiles {
public:
    StarterFiles(int file_number, const char* root, int root_length, bool with_si = true) noexcept;
    ~StarterFiles();
    StarterFiles(const StarterFiles&) = delete;
    StarterFiles& operator=(const StarterFiles&) = delete;

private:
    bool with_si_;
};

// Reads every record of a unit from its start and hands each to host_write_line as the
// 500-character relay line; the unit stays connected.
void relay(int unit) noexcept;

// relay(unit), then closes the unit.
void relay_and_close(int unit) noexcept;

// The engine scratch relay: opens unit 310000 + the calling thread's index as a scratch
// file, runs `call(unit)`, relays what was written there and closes it. The index is kept
// for the crash report.
template <class Call>
void with_engine_scratch(Call&& call) noexcept {
    const int thread_index = host_thread_index_();
    thread_call.thread_index = thread_index;
    int unit = io::engine_scratch_unit(thread_index);
    io::open_scratch(unit);
    call(unit);
    relay_and_close(unit);
}

}  // namespace zeluser::channel
