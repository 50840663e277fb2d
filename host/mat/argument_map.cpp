// The mapped families, their argument maps and columns (argument_map.hpp).
#include "mat/argument_map.hpp"

#include <algorithm>

namespace zelhost::mat {

namespace {

std::string sensor_slot(int n) { return n >= 29 && n <= 31 ? "USER_SENS" + std::to_string(n - 28) : "(none)"; }
std::string window_slot(int) { return "USERWI"; }
std::string spring_slot(int n) { return n >= 29 && n <= 31 ? "RUSER" + std::to_string(n) : "(none)"; }

// RUSERnn: ENG_RUSER argument 2, the engine scratch unit, then arguments 3 to 28.
std::vector<int> spring_places() {
    std::vector<int> p = {2, 0};
    for (int k = 3; k <= 28; ++k) p.push_back(k);
    return p;
}
std::string interface_slot(int n) {
    if (n >= 29 && n <= 31) return "USERINT" + std::to_string(n - 28);
    return n >= 37 && n <= 42 ? "USERINT" + std::to_string(n - 33) : "(none)";
}

}  // namespace

const std::vector<MappedFamily>& mapped_families() {
    // Never destroyed, as the other family tables: exit-time reports read them.
    static const std::vector<MappedFamily>& all = *new std::vector<MappedFamily>{
        // USER_SENSn: its one argument is ENG_USER_SENS argument 2.
        {.name = "sensor", .entry = "ENG_USER_SENS", .typed = true, .types = {29, 30, 31}, .slot = sensor_slot,
         .routine_arguments = 1, .places = {2}, .library_names = {nullptr}},
        // USERWI: 30 and 31 (the window input file's unit, the scratch unit), then ENG_USERWI
        // arguments 3 to 26; the starter's ST_USERWIS and ST_USERWIS_INI run first.
        {.name = "window", .entry = "ENG_USERWI", .typed = false, .types = {}, .slot = window_slot,
         .routine_arguments = 26,
         .places = {0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
         .library_names = {"the unit of the window input file (30)", "the scratch unit (31)"},
         .relays = true, .window_file = true, .readers = {"ST_USERWIS", "ST_USERWIS_INI"}, .reader_arguments = 11},
        // USERINTn: ENG_USERINT arguments 2 and 3, the engine scratch unit, arguments 4 to 6,
        // the interface failure buffer.
        {.name = "interface", .entry = "ENG_USERINT", .typed = true, .types = {29, 30, 31, 37, 38, 39, 40, 41, 42},
         .slot = interface_slot, .routine_arguments = 7, .places = {2, 3, 0, 4, 5, 6, 0},
         .library_names = {nullptr, nullptr, "the engine scratch unit", nullptr, nullptr, nullptr,
                           "the interface failure buffer"},
         .relays = true, .buffer = true},
        // The user spring, whose arguments the library names none of either: the same
        // routine kind = "spring" runs in the driver's own layout.
        {.name = "spring", .entry = "ENG_RUSER", .typed = true, .types = {29, 30, 31}, .slot = spring_slot,
         .routine_arguments = 28, .places = spring_places(),
         .library_names = {nullptr, "the engine scratch unit"}, .relays = true, .own_kind = false},
    };
    return all;
}

const MappedFamily* find_mapped_family(const std::string& name) {
    for (const MappedFamily& f : mapped_families())
        if (f.own_kind && name == f.name) return &f;
    return nullptr;
}

const MappedFamily* find_mapped_entry(const std::string& entry) {
    for (const MappedFamily& f : mapped_families())
        if (entry == f.entry) return &f;
    return nullptr;
}

std::string mapped_entries() {
    const std::vector<MappedFamily>& all = mapped_families();
    std::string out;
    for (std::size_t k = 0; k < all.size(); ++k)
        out += (k == 0 ? "" : k + 1 == all.size() ? " or " : ", ") + std::string(all[k].entry);
    return out;
}

int entry_place(const MappedFamily& f, int routine_argument) {
    if (routine_argument < 1 || routine_argument > f.routine_arguments) return 0;
    return f.places[static_cast<std::size_t>(routine_argument - 1)];
}

std::vector<std::string> MappedSetup::needed_histories() const {
    std::vector<std::string> out;
    for (const MappedValue& v : values)
        if (v.role == MapRole::input && !v.constant)
            for (int k = 0; k < v.count; ++k) out.push_back(v.column(k));
    for (const std::string& h : buffer_histories)
        if (!h.empty()) out.push_back(h);
    for (const ScriptedService& s : services)
        if (!s.history.empty()) out.push_back(s.history);
    return out;
}

std::vector<std::string> MappedSetup::history_names() const {
    std::vector<std::string> out = needed_histories();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string service_column(int slot, const std::string& what) {
    return "service_" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + "_" + what;
}

std::vector<std::string> mapped_columns(const MappedSetup& setup) {
    std::vector<std::string> c = {"step", "time"};
    for (const MappedValue& v : setup.values)
        for (int k = 0; k < v.count; ++k) c.push_back(v.column(k));
    if (setup.buffer) {
        c.push_back("buffer_integer");
        for (int k = 1; k <= 9; ++k) c.push_back("buffer_" + std::to_string(k));
    }
    if (setup.family && setup.family->relays) c.push_back("lines");
    for (const ScriptedService& s : setup.services) {
        if (!s.columns) continue;
        c.push_back(service_column(s.slot, "calls"));
        for (std::size_t k = 0; k < s.argument_integer.size(); ++k)
            c.push_back(service_column(s.slot, "a" + std::to_string(k + 1)));
    }
    return c;
}

}  // namespace zelhost::mat
