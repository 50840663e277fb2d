// The reference host's services, one per slot of the table: each records its calls. The services the library
// itself uses behave as the solver's do, with knobs for tests: the thread index is set per
// thread, host_write_line collects lines, host_stop records its code and either returns or
// ends the process, services 19, 21 and 50 record their arguments.
#pragma once
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/service_table.hpp"

namespace zelhost {

class Library;

struct RelayedLine {
    std::string text;  // the first `length` characters of the line
    int length;
    int capacity;      // the trailing by-value length, 500
    int thread_index;
};

struct ServiceCall {
    int slot;
    std::vector<int> args;  // the integers the arguments point to
};

enum class StopMode { record_and_return, exit_process };

class Services {
public:
    static Services& instance();

    // The table handed to set_callback: element k is the service of slot k.
    ServiceTable table() const;
    // A table of services that only count their calls and return their slot number.
    static ServiceTable counting_table();
    // Calls the library's set_callback with table(); false if it has none.
    bool install(const Library& library) const;

    // Knobs.
    static void set_thread_index(int index);  // for the calling thread; 1 by default
    static int thread_index();
    void set_stop_mode(StopMode mode);
    void set_service21_result(int value);      // what service 21 returns (IMAT); 1 by default
    void set_service50_material(bool overwrite, int value);  // what service 50 writes, if anything

    // What was recorded; reset() clears it and restores the defaults.
    std::vector<RelayedLine> lines() const;
    std::vector<int> stop_codes() const;
    std::vector<ServiceCall> calls() const;  // services 19, 21 and 50, in order
    int call_count(int slot) const;
    void reset();

    // Recording, used by the service functions.
    void record_line(RelayedLine line);
    void record_stop(int code);
    void record_call(ServiceCall call);
    void count(int slot);
    StopMode stop_mode() const;
    int service21_result() const;
    bool service50_overwrites(int& value) const;

private:
    Services() = default;
    mutable std::mutex mutex_;
    std::vector<RelayedLine> lines_;
    std::vector<int> stops_;
    std::vector<ServiceCall> calls_;
    std::array<std::atomic<int>, zeluser::service_count> counts_{};
    StopMode stop_mode_ = StopMode::record_and_return;
    int service21_result_ = 1;
    bool service50_overwrite_ = false;
    int service50_value_ = 0;
};

}  // namespace zelhost
