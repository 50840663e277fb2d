/*
 * Keeps the entries behind unit numbers: a fixed array for the engine's units and a mutex-guarded
 * map for the others. Claiming a map entry sets its owner, kind and name; releasing it clears only
 * the owner, so the entry and its name serve later claims and failure messages. The inline
 * functions of the header handle the array themselves and come here for the map or when a unit is
 * already taken.
 */
#include "frame/io/unit_table.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "frame/io/output.hpp"
#include "frame/io/units.hpp"

namespace zeluser::io {
namespace {

struct OtherUnits {
    std::mutex mutex;
    std::unordered_map<int, Unit*> by_number;
};

// Made on first use and never destroyed (see the locking rule).
OtherUnits& other_units() noexcept {
    static OtherUnits* const table = new OtherUnits;
    return *table;
}

[[noreturn]] void fail_in_use(int number) noexcept {
    if (number >= engine_scratch_base) {
        const std::string index = std::to_string(static_cast<long long>(number) - engine_scratch_base);
        fail(number, "thread index " + index +
                         " is in use on two threads at once: host_thread_index must give threads that run at the "
                         "same time different indices");
    }
    fail(number, "the unit is connected on another thread");
}

void set_name(Unit& u, std::string_view name) noexcept {
    if (name.empty()) {
        u.name_size = 0;
        return;
    }
    // `name_size` stands in for the buffer's capacity, so a longer name than the last gets a new
    // buffer even if an earlier one would have fitted.
    if (name.size() > u.name_size || !u.name) {
        char* bigger = static_cast<char*>(std::malloc(name.size() + 1));
        if (!bigger) return;  // the message then names the previous file or none
        std::free(u.name);
        u.name = bigger;
    }
    std::memcpy(u.name, name.data(), name.size());
    u.name[name.size()] = '\0';
    u.name_size = name.size();
}

}  // namespace

// Constant initialization makes the array usable before any dynamic initializer runs.
constinit Unit engine_units[engine_unit_count];

Unit* find_other_unit(int number) noexcept {
    OtherUnits& table = other_units();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.by_number.find(number);
    // Released entries stay in the map, so being found is not enough: only a set owner means
    // connected.
    return it != table.by_number.end() && it->second->owner.load(std::memory_order_relaxed) ? it->second : nullptr;
}

void reclaim_engine_unit(int number, const void* owner) noexcept {
    if (owner != this_thread()) fail_in_use(number);
    close_unit(number);
}

Unit& claim_other_unit(int number, Kind kind, std::string_view name) noexcept {
    const void* const me = this_thread();
    OtherUnits& table = other_units();
    for (;;) {
        std::unique_lock<std::mutex> lock(table.mutex);
        Unit*& entry = table.by_number[number];
        if (!entry) {
            entry = new (std::nothrow) Unit;
            if (!entry) {
                // The lookup has already inserted a null pointer, which find_other_unit would
                // dereference if it stayed.
                table.by_number.erase(number);
                lock.unlock();
                fail(number, "no memory for another unit");
            }
            entry->number = number;
        }
        const void* owner = entry->owner.load(std::memory_order_relaxed);
        if (owner == nullptr) {
            entry->owner.store(me, std::memory_order_relaxed);
            entry->kind = kind;
            set_name(*entry, name);
            return *entry;
        }
        // release_other_unit locks this same non-recursive mutex, so it must be free before the
        // close. The loop then looks the entry up again, as another thread may claim it in
        // between.
        lock.unlock();
        if (owner != me) fail_in_use(number);
        close_unit(number);
    }
}

void release_other_unit(Unit& u) noexcept {
    // The mutex, not the relaxed store, makes this thread's changes to the entry visible to the
    // next claimer.
    std::lock_guard<std::mutex> lock(other_units().mutex);
    u.owner.store(nullptr, std::memory_order_relaxed);
}

void describe_unit(int number, std::string& message) noexcept {
    if (Unit* u = engine_unit(number)) {
        // claim_unit stores no name for engine units, so there is none to report here.
        if (u->owner.load(std::memory_order_relaxed)) message += " (scratch file)";
        return;
    }
    OtherUnits& table = other_units();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.by_number.find(number);
    if (it == table.by_number.end()) return;
    const Unit& u = *it->second;
    if (u.kind == Kind::scratch && u.owner.load(std::memory_order_relaxed))
        message += " (scratch file)";
    else if (u.name_size > 0)
        message.append(", file '").append(u.name, u.name_size).append("'");
}

}  // namespace zeluser::io
