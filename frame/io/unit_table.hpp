// The unit table: which unit numbers are connected, to what, and on which thread.
//
// Locking rule. A unit is connected (claimed) and closed (released) by one thread; between
// the two only that thread touches the entry's file or storage, so reading and writing
// records take no lock.
// - The engine scratch units 310000..311025 (thread indices 0..1025) have an entry each in
//   an array indexed by number. A thread claims one by finding `owner` null and storing
//   itself there, and releases it by storing null (acquire / release): no lock on the
//   engine's path, and a second thread on the same index is caught at claim.
// - Every other unit has an entry in a list under `table_mutex`. Finding an entry, claiming
//   it (owner, number, kind and file name, all in one critical section) and releasing it
//   are done under the mutex, and so is reading an entry's file name in a failure message.
//   Entries are made on demand, one per unit number, and never moved nor freed, so an
//   entry found stays valid and a thread still in a call when the process exits finds it
//   intact.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "frame/io/named_unit.hpp"
#include "frame/io/output.hpp"
#include "frame/io/scratch_unit.hpp"
#include "frame/io/units.hpp"

namespace zeluser::io {

enum class Kind : unsigned char { named, scratch };

// Cache-line aligned: the engine's threads each write their own entry.
struct alignas(64) Unit {
    std::atomic<const void*> owner{nullptr};  // the claiming thread while connected
    int number = 0;
    Kind kind = Kind::named;
    // The file name of the last connection to a named file; written only under the mutex.
    char* name = nullptr;
    std::size_t name_size = 0;
    NamedUnit named;
    ScratchUnit scratch;
};

inline constexpr int engine_unit_count = 1026;
extern Unit engine_units[engine_unit_count];

inline Unit* engine_unit(int number) noexcept {
    const unsigned index = static_cast<unsigned>(number) - static_cast<unsigned>(engine_scratch_base);
    return index < static_cast<unsigned>(engine_unit_count) ? &engine_units[index] : nullptr;
}

// The calling thread's mark in `owner`.
inline const void* this_thread() noexcept { return &held_output; }

Unit* find_other_unit(int number) noexcept;

// The entry of a unit connected on the calling thread (or, for a unit outside the engine's
// array, on any thread), or null. Inline: the engine's relay asks four times a call.
inline Unit* find_unit(int number) noexcept {
    if (Unit* u = engine_unit(number)) return u->owner.load(std::memory_order_relaxed) == this_thread() ? u : nullptr;
    return find_other_unit(number);
}

Unit& claim_other_unit(int number, Kind kind, std::string_view name) noexcept;
// An engine unit found connected at claim: closed when the calling thread's own, a fatal
// error naming the thread index when another thread's.
void reclaim_engine_unit(int number, const void* owner) noexcept;

// Claims the entry of a unit about to be connected on the calling thread (a unit still
// connected on this thread is closed first, as an OPEN of a connected unit does). A unit
// connected on another thread is a fatal error naming it. Inline, as find_unit: the
// engine's relay claims its unit on every call.
inline Unit& claim_unit(int number, Kind kind, std::string_view name) noexcept {
    Unit* u = engine_unit(number);
    if (!u) return claim_other_unit(number, kind, name);
    // A load and a store, not a compare-and-swap: an atomic read-modify-write costs more
    // than the whole call with no line. A second thread on the index finds the unit taken
    // unless both claim it within the same few instructions.
    if (const void* owner = u->owner.load(std::memory_order_acquire)) reclaim_engine_unit(number, owner);
    u->owner.store(this_thread(), std::memory_order_relaxed);
    u->number = number;
    u->kind = kind;
    return *u;
}

void release_other_unit(Unit& unit) noexcept;

// Gives the entry back; the unit is no longer connected.
inline void release_unit(Unit& unit) noexcept {
    if (engine_unit(unit.number) == &unit)
        unit.owner.store(nullptr, std::memory_order_release);
    else
        release_other_unit(unit);
}

// Appends ", file 'NAME'" or " (scratch file)" for a unit's last connection, if any.
void describe_unit(int number, std::string& message) noexcept;

}  // namespace zeluser::io
