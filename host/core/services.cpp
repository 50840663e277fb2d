/*
 * Builds the table of functions a loaded library calls back into, and keeps what those calls leave
 * behind in one process-wide object. The table holds plain function pointers, which carry no
 * object, so each service reaches the shared state through Services::instance(). A call is counted
 * first, then its arguments are recorded or a knob is read. One mutex guards the lists and knobs,
 * the counts are atomics, and the thread index is thread-local.
 */
#include "core/services.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/library.hpp"

namespace zelhost {
namespace {

// A new thread starts at 1 again: it does not inherit the index of the thread that started it.
thread_local int current_thread_index = 1;

// A service the library does not use: counts the call and returns its slot number.
template <int Slot>
struct Generic {
    static long long service() {
        Services::instance().count(Slot);
        return Slot;
    }
};

int thread_index_service() {
    Services::instance().count(zeluser::host_thread_index_slot);
    return current_thread_index;
}

void write_line_service(char* line, int* length, int capacity) {
    Services& s = Services::instance();
    s.count(zeluser::host_write_line_slot);
    // The length alone bounds the text; no terminating zero is looked for. A negative length gives
    // an empty text, but the record keeps the number as passed: -3 is stored as "" with length -3.
    int n = *length < 0 ? 0 : *length;
    s.record_line({std::string(line, static_cast<std::size_t>(n)), *length, capacity, current_thread_index});
}

void stop_service(int* code) {
    Services& s = Services::instance();
    s.count(zeluser::host_stop_slot);
    // Recorded before the mode is looked at, so stop_codes() holds the code in either mode.
    s.record_stop(*code);
    if (s.stop_mode() == StopMode::exit_process) {
        // std::exit flushes the streams only after the exit handlers have run; flushing here lets
        // a handler find the buffered output already in its file.
        std::fflush(nullptr);
        std::exit(*code);
    }
}

void service19(int* what, int* imat) {
    Services& s = Services::instance();
    s.count(19);
    s.record_call({19, {*what, *imat}});
}

int service21(int* what, int* id, int* unit) {
    Services& s = Services::instance();
    s.count(21);
    s.record_call({21, {*what, *id, *unit}});
    return s.service21_result();
}

void service50(int* what, int* material_id, int* unit) {
    Services& s = Services::instance();
    s.count(50);
    // Recorded before the overwrite below, so calls() shows the id the library passed in.
    s.record_call({50, {*what, *material_id, *unit}});
    int value;
    if (s.service50_overwrites(value)) *material_id = value;
}

}  // namespace

Services& Services::instance() {
    static Services services;
    return services;
}

ServiceTable Services::counting_table() { return service_table<Generic>(); }

ServiceTable Services::table() const {
    // Later assignments win: the counting services fill every slot first, and the slots not named
    // here keep them.
    ServiceTable t = with_own_services(counting_table(), {&thread_index_service, &write_line_service, &stop_service});
    t[zeluser::host_service_19_slot] = reinterpret_cast<void*>(&service19);
    t[zeluser::host_service_21_slot] = reinterpret_cast<void*>(&service21);
    t[zeluser::host_service_50_slot] = reinterpret_cast<void*>(&service50);
    return t;
}

bool Services::install(const Library& library) const {
    auto* set_callback = library.entry<void(void**)>("set_callback");
    if (!set_callback) return false;
    ServiceTable t = table();
    set_callback(t.data());
    return true;
}

void Services::set_thread_index(int index) { current_thread_index = index; }
int Services::thread_index() { return current_thread_index; }

void Services::set_stop_mode(StopMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_mode_ = mode;
}
void Services::set_service21_result(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    service21_result_ = value;
}
void Services::set_service50_material(bool overwrite, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    service50_overwrite_ = overwrite;
    service50_value_ = value;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<RelayedLine> Services::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}
std::vector<int> Services::stop_codes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
}
std::vector<ServiceCall> Services::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}
// A slot outside the table throws std::out_of_range here, while count() indexes unchecked.
int Services::call_count(int slot) const { return counts_.at(static_cast<std::size_t>(slot)).load(); }

void Services::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    stops_.clear();
    calls_.clear();
    for (auto& c : counts_) c.store(0);
    stop_mode_ = StopMode::record_and_return;
    service21_result_ = 1;
    // The value itself may stay, since it is not written while the flag is false. Thread indexes
    // are not reset either.
    service50_overwrite_ = false;
}

void Services::record_line(RelayedLine line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
}
void Services::record_stop(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    stops_.push_back(code);
}
void Services::record_call(ServiceCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}
// Relaxed order is enough for a tally: no other data is published through it.
void Services::count(int slot) { counts_[static_cast<std::size_t>(slot)].fetch_add(1, std::memory_order_relaxed); }
StopMode Services::stop_mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_mode_;
}
int Services::service21_result() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return service21_result_;
}
// Flag and value are read under one lock, so they come from the same set_service50_material()
// call.
bool Services::service50_overwrites(int& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    value = service50_value_;
    return service50_overwrite_;
}

}  // namespace zelhost
