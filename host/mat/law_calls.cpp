// The material point and every entry point call of `zelhost mat` beyond read_law: the
// stress updates of every law family, the user law reader and its buffer, and the law
// user variable exchange. Each family's argument layout is one table below: routine
// argument (or record field), what the driver puts there, and its name. Every position
// not in a table is carried: a zeroed block of its own that the driver never touches.
#include "mat/law_calls.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "zelhost/capture.hpp"
#include "zelhost/entry_args.hpp"
#include "zeluser/records.hpp"

namespace zelhost::mat {
namespace {

// Drives one material point through the library's law entry points. The constructor lays out a
// flat array of doubles and an integer header and binds the arguments of every update call to
// addresses in them, so a step only rewrites values. read() runs the law's reader, which supplies
// UPARAM and its counts. update() then fills the driver's slots from the tables and makes the
// family's calls, and commit() turns the resulting stress into the old stress of the next update.
// Snapshots and overlays replace the values in place, and state columns pick out carried values
// for output.
enum class Role {
    nel, nuparam, nuvar, time, timestep, uparam, rho0, rho, volume, strain_increment, old_stress, new_stress,
    sound_speed, viscmax, total_strain, strain_rate, step, law_number
};

// One row of a layout table. The table it stands in decides how position is read, so the same
// number can mean a routine argument in one table and a record field in another.
struct Slot {
    int position;  // routine argument, or record field Vn / header Hn
    Role role;
    // Index into a Six, in the order xx, yy, zz, xy, yz, zx. The plane stress tables skip 2, so
    // DEPSXY is component 3 in every family and loops over slots need no shell case.
    int component; // for the per-component roles
    const char* name;
};

// ENG_SIGEPS, law routine arguments 1..54 (ENG_SIGEPS argument k + 1). The roles are those
// the library's own solid element hands its law (volume, density, increments, stresses);
// 2 and 3 carry the reader's NUPARAM and its argument 6 (a count the reader sets).
constexpr Slot solid_layout[] = {
    {1, Role::nel, 0, "NEL"},           {2, Role::nuparam, 0, "NUPARAM"},   {3, Role::nuvar, 0, "reader argument 6"},
    {8, Role::time, 0, "TIME"},          {9, Role::timestep, 0, "TIMESTEP"}, {10, Role::uparam, 0, "UPARAM"},
    {11, Role::rho0, 0, "RHO0"},         {12, Role::rho, 0, "RHO"},          {13, Role::volume, 0, "VOLUME"},
    {21, Role::strain_increment, 0, "DEPSXX"}, {22, Role::strain_increment, 1, "DEPSYY"},
    {23, Role::strain_increment, 2, "DEPSZZ"}, {24, Role::strain_increment, 3, "DEPSXY"},
    {25, Role::strain_increment, 4, "DEPSYZ"}, {26, Role::strain_increment, 5, "DEPSZX"},
    {33, Role::old_stress, 0, "SIGOXX"}, {34, Role::old_stress, 1, "SIGOYY"}, {35, Role::old_stress, 2, "SIGOZZ"},
    {36, Role::old_stress, 3, "SIGOXY"}, {37, Role::old_stress, 4, "SIGOYZ"}, {38, Role::old_stress, 5, "SIGOZX"},
    {39, Role::new_stress, 0, "SIGNXX"}, {40, Role::new_stress, 1, "SIGNYY"}, {41, Role::new_stress, 2, "SIGNZZ"},
    {42, Role::new_stress, 3, "SIGNXY"}, {43, Role::new_stress, 4, "SIGNYZ"}, {44, Role::new_stress, 5, "SIGNZX"},
    {51, Role::sound_speed, 0, "SOUNDSP"}, {52, Role::viscmax, 0, "VISCMAX"},
};

// ENG_SIGEPSC, law routine arguments 1..55. The library reads none of them; the driver
// uses this layout, in the order of the solid one. Plane stress: the list holds xx, yy,
// xy, yz, zx; there is no zz strain or stress.
constexpr Slot shell_layout[] = {
    {1, Role::nel, 0, "NEL"},           {2, Role::nuparam, 0, "NUPARAM"},   {3, Role::nuvar, 0, "reader argument 6"},
    {11, Role::time, 0, "TIME"},         {12, Role::timestep, 0, "TIMESTEP"}, {13, Role::uparam, 0, "UPARAM"},
    {14, Role::rho0, 0, "RHO0"},         {15, Role::volume, 0, "AREA"},
    {23, Role::strain_increment, 0, "DEPSXX"}, {24, Role::strain_increment, 1, "DEPSYY"},
    {25, Role::strain_increment, 3, "DEPSXY"}, {26, Role::strain_increment, 4, "DEPSYZ"},
    {27, Role::strain_increment, 5, "DEPSZX"},
    {33, Role::old_stress, 0, "SIGOXX"}, {34, Role::old_stress, 1, "SIGOYY"}, {35, Role::old_stress, 3, "SIGOXY"},
    {36, Role::old_stress, 4, "SIGOYZ"}, {37, Role::old_stress, 5, "SIGOZX"},
    {38, Role::new_stress, 0, "SIGNXX"}, {39, Role::new_stress, 1, "SIGNYY"}, {40, Role::new_stress, 3, "SIGNXY"},
    {41, Role::new_stress, 4, "SIGNYZ"}, {42, Role::new_stress, 5, "SIGNZX"},
    {48, Role::sound_speed, 0, "SOUNDSP"}, {49, Role::viscmax, 0, "VISCMAX"},
};

// LUSERnn and LUSERnnC: the arguments the driver fills directly (routine numbering);
// everything else travels in the record.
constexpr Slot user_layout[] = {
    {1, Role::nel, 0, "NEL"}, {2, Role::nuparam, 0, "NUPARAM"}, {3, Role::nuvar, 0, "reader argument 6"},
    {4, Role::time, 0, "TIME"}, {5, Role::timestep, 0, "TIMESTEP"}, {6, Role::uparam, 0, "UPARAM"},
};

// The host's arrays of the solid record: Vn (header Hn in user_solid_header).
constexpr Slot user_solid_fields[] = {
    {1, Role::rho0, 0, "RHO0"}, {2, Role::rho, 0, "RHO"}, {3, Role::volume, 0, "VOLUME"},
    {10, Role::strain_increment, 0, "DEPSXX"}, {11, Role::strain_increment, 1, "DEPSYY"},
    {12, Role::strain_increment, 2, "DEPSZZ"}, {13, Role::strain_increment, 3, "DEPSXY"},
    {14, Role::strain_increment, 4, "DEPSYZ"}, {15, Role::strain_increment, 5, "DEPSZX"},
    {16, Role::total_strain, 0, "EPSXX"}, {17, Role::total_strain, 1, "EPSYY"}, {18, Role::total_strain, 2, "EPSZZ"},
    {19, Role::total_strain, 3, "EPSXY"}, {20, Role::total_strain, 4, "EPSYZ"}, {21, Role::total_strain, 5, "EPSZX"},
    {37, Role::old_stress, 0, "SIGOXX"}, {38, Role::old_stress, 1, "SIGOYY"}, {39, Role::old_stress, 2, "SIGOZZ"},
    {40, Role::old_stress, 3, "SIGOXY"}, {41, Role::old_stress, 4, "SIGOYZ"}, {42, Role::old_stress, 5, "SIGOZX"},
    {43, Role::strain_rate, 0, "EPSPXX"}, {44, Role::strain_rate, 1, "EPSPYY"}, {45, Role::strain_rate, 2, "EPSPZZ"},
    {46, Role::strain_rate, 3, "EPSPXY"}, {47, Role::strain_rate, 4, "EPSPYZ"}, {48, Role::strain_rate, 5, "EPSPZX"},
    {51, Role::new_stress, 0, "SIGNXX"}, {52, Role::new_stress, 1, "SIGNYY"}, {53, Role::new_stress, 2, "SIGNZZ"},
    {54, Role::new_stress, 3, "SIGNXY"}, {55, Role::new_stress, 4, "SIGNYZ"}, {56, Role::new_stress, 5, "SIGNZX"},
    {63, Role::sound_speed, 0, "SOUNDSP"},
};
constexpr Slot user_solid_header[] = {
    {1, Role::nel, 0, "NEL"}, {2, Role::nuparam, 0, "NUPARAM"}, {3, Role::nuvar, 0, "reader argument 6"},
    {4, Role::step, 0, "step number"}, {5, Role::law_number, 0, "user law number"},
};

// The host's arrays of the shell record.
constexpr Slot user_shell_fields[] = {
    {1, Role::rho0, 0, "RHO0"}, {2, Role::volume, 0, "AREA"},
    {12, Role::strain_increment, 0, "DEPSXX"}, {13, Role::strain_increment, 1, "DEPSYY"},
    {14, Role::strain_increment, 3, "DEPSXY"}, {15, Role::strain_increment, 4, "DEPSYZ"},
    {16, Role::strain_increment, 5, "DEPSZX"},
    {17, Role::total_strain, 0, "EPSXX"}, {18, Role::total_strain, 1, "EPSYY"}, {19, Role::total_strain, 3, "EPSXY"},
    {20, Role::total_strain, 4, "EPSYZ"}, {21, Role::total_strain, 5, "EPSZX"},
    {27, Role::old_stress, 0, "SIGOXX"}, {28, Role::old_stress, 1, "SIGOYY"}, {29, Role::old_stress, 3, "SIGOXY"},
    {30, Role::old_stress, 4, "SIGOYZ"}, {31, Role::old_stress, 5, "SIGOZX"},
    {32, Role::strain_rate, 0, "EPSPXX"}, {33, Role::strain_rate, 1, "EPSPYY"}, {34, Role::strain_rate, 3, "EPSPXY"},
    {35, Role::strain_rate, 4, "EPSPYZ"}, {36, Role::strain_rate, 5, "EPSPZX"},
    {38, Role::new_stress, 0, "SIGNXX"}, {39, Role::new_stress, 1, "SIGNYY"}, {40, Role::new_stress, 3, "SIGNXY"},
    {41, Role::new_stress, 4, "SIGNYZ"}, {42, Role::new_stress, 5, "SIGNZX"},
    {48, Role::sound_speed, 0, "SOUNDSP"},
};
// H5 is absent here: it is carried in header_ and handed to the library as place 14 of
// ENG_GET_LAWC_USER_VAR_2, while the law number sits in H6.
constexpr Slot user_shell_header[] = {
    {1, Role::nel, 0, "NEL"}, {2, Role::nuparam, 0, "NUPARAM"}, {3, Role::nuvar, 0, "reader argument 6"},
    {4, Role::step, 0, "step number"}, {6, Role::law_number, 0, "user law number"},
};

struct Span {
    const Slot* first;
    const Slot* last;
    const Slot* begin() const { return first; }
    const Slot* end() const { return last; }
};
template <std::size_t N>
Span span(const Slot (&slots)[N]) { return {slots, slots + N}; }

Span argument_layout(Family f) {
    switch (f) {
        case Family::solid: return span(solid_layout);
        case Family::shell: return span(shell_layout);
        default: return span(user_layout);
    }
}
// Families without a record get an empty span, so callers can loop over the result
// unconditionally.
Span field_layout(Family f) {
    if (f == Family::user_solid) return span(user_solid_fields);
    if (f == Family::user_shell) return span(user_shell_fields);
    return {nullptr, nullptr};
}
Span header_layout(Family f) {
    if (f == Family::user_solid) return span(user_solid_header);
    if (f == Family::user_shell) return span(user_shell_header);
    return {nullptr, nullptr};
}

// Routine arguments of each family's law (the record of a user law not counted).
int routine_arguments(Family f) {
    // These counts size the storage, so they must cover the highest argument the constructor
    // binds. Place 55 of ENG_SIGEPS, for instance, is routine argument 54.
    switch (f) {
        case Family::solid: return 54;
        case Family::shell: return 55;
        default: return 21;  // user laws: 20 and the record (LUSER24, LUSER44: 21, no record)
    }
}
// Carried fields count too: the shell table ends at V48, but V49 is bound to the library calls and
// needs storage, hence 49.
int record_fields(Family f) { return f == Family::user_solid ? 63 : f == Family::user_shell ? 49 : 0; }
int record_header(Family f) { return f == Family::user_solid ? 5 : f == Family::user_shell ? 6 : 0; }

// Copies the integer's own bytes to the start of a double block, because the routine is handed
// that address for an integer argument. Assigning the value to the double would store a
// floating-point pattern instead.
void put_int(double* block, int value) { std::memcpy(block, &value, sizeof value); }

// Serves both as the room reserved for UPARAM at the end of values_ and as the capacity told to
// the readers, so the two cannot drift apart.
constexpr int maxuparam = 512;

// Points every field of a call, in the entry point's order, at the address for its
// place (1 for the first): the driver carries a block for every place of a law's list.
template <class Args, class AddressOf>
void point_by_place(Args& a, AddressOf&& address_of) {
    // The place is raised before use, so the first field visited asks for place 1. A field added
    // to or moved within an argument list shifts the places after it, and the mappings in the
    // constructor must follow.
    int place = 0;
    a.each([&](auto& field) { point(field, address_of(++place)); });
}

const std::vector<int> all_components = {0, 1, 2, 3, 4, 5};
const std::vector<int> shell_components = {0, 1, 3, 4, 5};

}  // namespace

int component_index(const std::string& name) {
    for (int c = 0; c < 6; ++c)
        if (name == component_names[c]) return c;
    return -1;
}

const char* family_name(Family family) {
    switch (family) {
        case Family::solid: return "solid";
        case Family::shell: return "shell";
        case Family::user_solid: return "user-solid";
        default: return "user-shell";
    }
}

// Compares against family_name(), so the spellings are kept in one place. On an unknown name it
// returns false and leaves family as it was.
bool family_from_name(const std::string& name, Family& family) {
    for (Family f : {Family::solid, Family::shell, Family::user_solid, Family::user_shell})
        if (name == family_name(f)) {
            family = f;
            return true;
        }
    return false;
}

// k counts from 0 but the name from 1: record field 12 with three values gives state_V12_1 to
// state_V12_3, and with a single value just state_V12.
std::string StateColumn::name(int k) const {
    std::string base = std::string("state_") + (record ? "V" : "") + std::to_string(argument);
    return count == 1 ? base : base + "_" + std::to_string(k + 1);
}

// Reads an optional V, a number, and an optional colon and count: V12:3 becomes record field 12
// with three values. The column is reset first, so after a false return it may hold a partly
// parsed result, not the caller's old one.
bool parse_state(const std::string& text, StateColumn& column) {
    std::size_t at = 0;
    column = StateColumn{};
    if (!text.empty() && text[0] == 'V') {
        column.record = true;
        at = 1;
    }
    std::size_t colon = text.find(':', at);
    auto number = [](const std::string& digits, int& value) {
        // The six-digit limit keeps std::stoi from overflowing, and the digits-only test refuses
        // signs, blanks and a second colon. Zero is refused below because arguments, fields and
        // counts start at 1.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoi(digits);
        return value > 0;
    };
    if (!number(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at), column.argument))
        return false;
    if (colon != std::string::npos && !number(text.substr(colon + 1), column.count)) return false;
    return true;
}

std::string state_error(Family family, const StateColumn& c) {
    if (c.record) {
        if (record_fields(family) == 0)
            return "--state V" + std::to_string(c.argument) + ": the " + family_name(family) + " family has no record";
        if (c.argument > record_fields(family))
            return "--state V" + std::to_string(c.argument) + ": the record has fields V1 to V" +
                   std::to_string(record_fields(family));
        // Record fields have a fixed size, so their count is bounded here. Argument blocks are
        // not, because the constructor widens them to the largest count asked for.
        if (c.count > zeluser_record_capacity)
            return "--state V" + std::to_string(c.argument) + ":" + std::to_string(c.count) + ": a record field holds " +
                   std::to_string(zeluser_record_capacity) + " values";
        return "";
    }
    if (c.argument > routine_arguments(family))
        return "--state " + std::to_string(c.argument) + ": the " + family_name(family) + " law routine has arguments 1 to " +
               std::to_string(routine_arguments(family));
    return "";
}

std::string MaterialPoint::reader_entry() const {
    return family_ == Family::solid || family_ == Family::shell ? "ST_LECM" : "ST_LECM99";
}

std::string MaterialPoint::reader_slot() const {
    char two[8];
    std::snprintf(two, sizeof two, "%02d", law_);
    // Laws 29 and 30 have slots of their own and other numbers share 31, so law 35 gives LECM31. A
    // user law gets its own slot, padded to two digits: law 7 gives LECMUSER07.
    if (family_ == Family::solid || family_ == Family::shell)
        return "LECM" + std::to_string(law_ == 29 || law_ == 30 ? law_ : 31);
    return std::string("LECMUSER") + two;
}

// The entry points of a stress update and their arguments, pointed once at the point's
// storage, which never moves.
struct MaterialPoint::Calls {
    int law = 0;
    int count = 1;               // counted arrays: one element
    std::vector<double> unread;  // an argument the library does not read
    args::ENG_SIGEPS sigeps;
    args::ENG_SIGEPSC sigepsc;
    args::ENG_GET_LAW_USER_VAR get;
    args::ENG_GET_LAW_USER_VAR_2 get2;
    args::ENG_SIGEPS99 law99;
    args::ENG_SET_LAW_USER_VAR set;
    args::ENG_GET_LAWC_USER_VAR getc;
    args::ENG_GET_LAWC_USER_VAR_2 getc2;
    args::ENG_SIGEPS99C law99c;
    args::ENG_SET_LAWC_USER_VAR setc;
    args::ENG_SET_LAWC_USER_VAR_2 setc2;
    std::vector<void*> entries;  // looked up at the first update
};

// Sizes the storage first and takes addresses afterwards: outputs_ and the calls keep raw pointers
// into values_ and header_, so neither vector may be reallocated once this has run.
MaterialPoint::MaterialPoint(Family family, int law, double density, std::vector<StateColumn> state)
    : family_(family), law_(law), density_(density), state_(std::move(state)), calls_(std::make_unique<Calls>()) {
    // One block size serves all routine arguments, the largest count asked for: columns 20:4 and
    // 21:9 give every argument at least nine doubles. A record column raises it too.
    for (const StateColumn& c : state_) block_values_ = std::max(block_values_, c.count);
    arguments_ = routine_arguments(family_);
    fields_ = record_fields(family_);
    // Argument blocks come first, then record fields, then UPARAM. The solid family has no fields,
    // so with one value per block that is 54 + 0 + 512 = 566 doubles.
    values_.assign(field_offset(fields_ + 1) + maxuparam, 0.0);
    header_.assign(static_cast<std::size_t>(record_header(family_)), 0);

    auto add = [&](const Slot& slot, const double* block, const char* where) {
        if (slot.role != Role::new_stress && slot.role != Role::sound_speed && slot.role != Role::viscmax) return;
        outputs_.push_back({std::string(where) + std::to_string(slot.position) + " (" + slot.name + ")", block});
    };
    for (const Slot& slot : argument_layout(family_)) add(slot, arg(slot.position), "argument ");
    for (const Slot& slot : field_layout(family_)) add(slot, field(slot.position), "record V");
    for (const StateColumn& c : state_) {
        const double* block = c.record ? field(c.argument) : arg(c.argument);
        for (int k = 0; k < c.count; ++k)
            outputs_.push_back({std::string(c.record ? "record V" : "argument ") + std::to_string(c.argument) +
                                    " value " + std::to_string(k + 1) + " (" + c.name(k) + ")",
                                block + k});
    }

    Calls& c = *calls_;
    c.unread.assign(static_cast<std::size_t>(block_values_), 0.0);
    // UPARAM is redirected to its own area, since an ordinary block holds only block_values_
    // doubles against the 512 kept for UPARAM. In ENG_SIGEPS, place 11 asks for routine argument
    // 10 and so gets uparam().
    auto block = [&](int routine_argument) -> void* {
        for (const Slot& slot : argument_layout(family_))
            if (slot.position == routine_argument && slot.role == Role::uparam) return uparam();
        return arg(routine_argument);
    };
    auto address = [](auto* p) { return static_cast<void*>(p); };
    auto v = [&](int n) -> void* { return field(n); };
    auto h = [&](int n) -> void* { return &header_[static_cast<std::size_t>(n - 1)]; };
    if (family_ == Family::solid) {
        // After the law number, law routine argument k (solid_layout) is place k + 1.
        point_by_place(c.sigeps, [&](int place) { return place == 1 ? address(&c.law) : block(place - 1); });
    } else if (family_ == Family::shell) {
        // After the law number, law routine argument k (shell_layout) is place k + 1.
        point_by_place(c.sigepsc, [&](int place) { return place == 1 ? address(&c.law) : block(place - 1); });
    } else if (family_ == Family::user_solid) {
        // The host's side of one evaluation: fill the record, run the law, read the
        // results back. V51..V62 come back into the same host arrays that fill them, so
        // what the law leaves there is carried to the next step.
        point_by_place(c.get, [&](int p) {
            if (p <= 5) return h(p);            // H1..H5
            if (p <= 14) return v(p - 5);       // V1..V9
            if (p <= 20) return v(p + 28);      // V43..V48
            if (p <= 32) return v(p - 11);      // V10..V21
            if (p <= 38) return v(p + 4);       // V37..V42
            if (p == 39) return v(49);          // V49
            return v(p + 11);                   // V51..V62
        });
        // Odd places are arrays and even ones their counts. Place 1 gives j = 1 and V22, place 29
        // gives j = 15 and V36, and place 31 gives j = 16, which leaves the run and takes V50.
        point_by_place(c.get2, [&](int p) {     // counted arrays V22..V36, V50, each with its count
            if (p % 2 == 0) return address(&c.count);
            int j = (p + 1) / 2;
            return j <= 15 ? v(21 + j) : v(50);
        });
        // Routine argument k of LUSERnn is ENG_SIGEPS99 argument k for k <= 3 and k + 1
        // after (LUSER24 and LUSER44: their argument 11 is the library's scratch array,
        // 12.. are 12..).
        auto host_block = [&](int host_argument) -> void* {
            // The inserted law number shifts the rest by one, so place 5 is routine argument 4,
            // TIME. For laws 24 and 44 place 12 is routine argument 12 rather than 11, which
            // leaves block 11 unbound.
            int routine = host_argument - 1;
            if ((law_ == 24 || law_ == 44) && host_argument >= 12) routine = host_argument;
            return block(routine);
        };
        point_by_place(c.law99, [&](int p) {    // routine arguments 1..3, the law, then the rest
            if (p <= 3) return block(p);
            if (p == 4) return address(&c.law);
            return host_block(p);
        });
        point_by_place(c.set, [&](int p) { return v(p + 50); });  // V51..V63 back to the host
    } else {
        // The same on shells: V11, V37, V38..V47 and V49 come back.
        point_by_place(c.getc, [&](int p) {
            if (p <= 4) return h(p);            // H1..H4
            if (p == 5) return h(6);            // H6
            if (p <= 14) return v(p - 5);       // V1..V9
            if (p <= 19) return v(p + 17);      // V32..V36
            if (p <= 29) return v(p - 8);       // V12..V21
            if (p <= 34) return v(p - 3);       // V27..V31
            if (p == 35) return v(10);          // V10
            if (p == 36) return v(11);          // V11
            if (p <= 46) return v(p + 1);       // V38..V47
            return v(49);                       // V49
        });
        point_by_place(c.getc2, [&](int p) {    // counted arrays V22..V26, V37, each with its count
            // Places 13 and 14 are tested before the even-place rule, which would otherwise hand
            // 14 the address of the count instead of H5.
            if (p == 13) return address(c.unread.data());  // not read by the library
            if (p == 14) return h(5);                      // H5
            if (p % 2 == 0) return address(&c.count);
            int j = (p + 1) / 2;
            return j <= 5 ? v(21 + j) : v(37);
        });
        point_by_place(c.law99c, [&](int p) {   // routine arguments 1..3, the law, then the rest
            if (p <= 3) return block(p);
            if (p == 4) return address(&c.law);
            return block(p - 1);
        });
        point_by_place(c.setc, [&](int p) {
            if (p <= 10) return v(p + 37);      // V38..V47
            if (p == 11) return v(49);          // V49
            if (p == 12) return v(48);          // V48
            return v(11);                       // V11
        });
        c.setc2.a1 = static_cast<double*>(v(37));  // counted array V37
        c.setc2.n2 = &c.count;
    }
}

// Defined here, after Calls, because destroying the unique_ptr that owns it needs the complete
// type.
MaterialPoint::~MaterialPoint() = default;

// Field numbers start at 1. Passing fields_ + 1 gives the first double after the record, where
// UPARAM begins.
std::size_t MaterialPoint::field_offset(int number) const {
    return static_cast<std::size_t>(arguments_) * static_cast<std::size_t>(block_values_) +
           static_cast<std::size_t>(number - 1) * zeluser_record_capacity;
}

const std::vector<int>& MaterialPoint::components() const {
    return family_ == Family::shell || family_ == Family::user_shell ? shell_components : all_components;
}

std::string MaterialPoint::entry_point() const {
    switch (family_) {
        case Family::solid: return "ENG_SIGEPS";
        case Family::shell: return "ENG_SIGEPSC";
        case Family::user_solid: return "ENG_SIGEPS99";
        default: return "ENG_SIGEPS99C";
    }
}

// Numbers the slots as reader_slot() does, so reader and law go by the same number. Shell names
// add a C: law 35 on shells gives SIGEPS31C, and user law 7 gives LUSER07C.
std::string MaterialPoint::slot() const {
    char two[8];
    std::snprintf(two, sizeof two, "%02d", law_);
    switch (family_) {
        case Family::solid: return "SIGEPS" + std::to_string(law_ == 29 || law_ == 30 ? law_ : 31);
        case Family::shell: return "SIGEPS" + std::to_string(law_ == 29 || law_ == 30 ? law_ : 31) + "C";
        case Family::user_solid: return std::string("LUSER") + two;
        default: return std::string("LUSER") + two + "C";
    }
}

Printed MaterialPoint::read(const Session& s, const std::string& si_text) {
    if (family_ == Family::solid || family_ == Family::shell) {
        LawParameters p = read_law(s, law_, "mat", si_text, maxuparam);
        std::copy_n(p.uparam.begin(), std::min<std::size_t>(p.uparam.size(), maxuparam), uparam());
        nuparam_ = p.nuparam;
        nuvar_ = p.arg6;
        return p.printed;
    }
    // ST_LECM99: the reader LECMUSERnn sees arguments 5..12 as its 3..10 (the layout of the
    // ST_LECM readers), then the starter user buffer.
    std::fill_n(uparam(), maxuparam, 0.0);
    // Names the SI file written before the call and the SO listing read after it, together with
    // the law number. The library gets the address of its characters, so the string must outlive
    // the call.
    std::string root = "mat";
    write_file(starter_file("SI", root, law_), si_text);
    // These are copies, so a write through their addresses cannot change the point. nuparam_ and
    // nuvar_ are passed directly instead, and what the reader stores there goes to the law through
    // fill().
    int file_number = law_, length = static_cast<int>(root.size()), law = law_, capacity = maxuparam;
    std::vector<double> reader7(16, 0.0), reader8(16, 0.0), reader10(16, 0.0);
    int reader9 = 0;
    args::ST_LECM99 a;
    a.file_number = &file_number;   // file number of the SI/SO names
    a.root = const_cast<char*>(root.data());
    a.root_length = &length;
    a.law = &law;                   // user law number
    a.a3 = uparam();                // reader 3: UPARAM
    a.a4 = &capacity;               // reader 4: MAXUPARAM
    a.a5 = &nuparam_;               // reader 5: NUPARAM
    a.a6 = &nuvar_;                 // reader 6: a count handed to the law as its argument 3
    a.a7 = reader7.data();
    a.a8 = reader8.data();
    a.a9 = &reader9;
    a.a10 = reader10.data();
    Printed printed;
    {
        StdoutCapture capture;
        a.call(s.entry("ST_LECM99"));
        printed.trace = capture.finish();
    }
    printed.listing = read_file(starter_file("SO", root, law_));
    s.stop_if_asked("ST_LECM99 for user law " + std::to_string(law_), printed.trace);

    StarterUserBuffer buffer{};
    args::ST_GET_USERBUF_VAR b;
    b.integer = &buffer.integer;
    b.bytes = buffer.bytes;
    s.call(b);
    // Walks back from the end over zero bytes: if the last non-zero one is at index 79, used
    // becomes 80, and an all-zero buffer gives 0.
    std::size_t used = 500;
    while (used > 0 && buffer.bytes[used - 1] == 0) --used;
    buffer_note_ = "starter user buffer: integer " + std::to_string(buffer.integer) + ", " + std::to_string(used) +
                   " of 500 bytes up to the last non-zero one\n";
    return printed;
}

// Writes only the slots in the tables. Blocks outside them keep what the last update left there,
// so anything the law stores in them carries over from step to step.
void MaterialPoint::fill(const Six& deps, double time, double timestep, int step) {
    // Header slots come with a null block, so only integer roles may appear in a header table.
    // header_int steers them to header_ by their number, with H1 at index 0.
    auto value = [&](const Slot& slot, double* block, bool header_int) {
        auto set_int = [&](int v) {
            if (header_int)
                header_[static_cast<std::size_t>(slot.position - 1)] = v;
            else
                put_int(block, v);
        };
        switch (slot.role) {
            case Role::nel: set_int(1); break;
            case Role::nuparam: set_int(nuparam_); break;
            case Role::nuvar: set_int(nuvar_); break;
            case Role::step: set_int(step); break;
            case Role::law_number: set_int(law_); break;
            case Role::time: block[0] = time; break;
            case Role::timestep: block[0] = timestep; break;
            case Role::uparam: break;  // its own block, see update()
            case Role::rho0:
            case Role::rho: block[0] = density_; break;
            // The single element has unit volume, or unit area on shells.
            case Role::volume: block[0] = 1.0; break;
            case Role::strain_increment: block[0] = deps[slot.component]; break;
            // Comes from the last commit, not the last update, so an update can be repeated from
            // the same old stress with another increment. Carried blocks are not rolled back by
            // that; restore() does it.
            case Role::old_stress: block[0] = stress_[slot.component]; break;
            case Role::total_strain: block[0] = total_strain_[slot.component]; break;
            // The rate is the increment over the step: 0.001 in 0.01 gives 0.1. A zero timestep
            // gives a zero rate instead of a division by zero.
            case Role::strain_rate: block[0] = timestep != 0 ? deps[slot.component] / timestep : 0.0; break;
            case Role::new_stress:
            case Role::sound_speed:
            case Role::viscmax: break;  // the law writes them
        }
    };
    for (const Slot& slot : argument_layout(family_)) value(slot, arg(slot.position), false);
    for (const Slot& slot : field_layout(family_)) value(slot, field(slot.position), false);
    for (const Slot& slot : header_layout(family_)) value(slot, nullptr, true);
}

void MaterialPoint::update(const Session& s, const Six& deps, double time, double timestep, int step) {
    fill(deps, time, timestep, step);
    Calls& c = *calls_;
    // Both are passed by address, so they are set again each time and a value changed during the
    // last update does not carry over.
    c.law = law_;
    c.count = 1;
    // Looked up once and kept, so later updates call the entries found through the first session
    // passed in.
    if (c.entries.empty()) {
        switch (family_) {
            case Family::solid: c.entries = {s.entry("ENG_SIGEPS")}; break;
            case Family::shell: c.entries = {s.entry("ENG_SIGEPSC")}; break;
            case Family::user_solid:
                c.entries = {s.entry("ENG_GET_LAW_USER_VAR"), s.entry("ENG_GET_LAW_USER_VAR_2"),
                             s.entry("ENG_SIGEPS99"), s.entry("ENG_SET_LAW_USER_VAR")};
                break;
            case Family::user_shell:
                c.entries = {s.entry("ENG_GET_LAWC_USER_VAR"), s.entry("ENG_GET_LAWC_USER_VAR_2"),
                             s.entry("ENG_SIGEPS99C"), s.entry("ENG_SET_LAWC_USER_VAR"),
                             s.entry("ENG_SET_LAWC_USER_VAR_2")};
                break;
        }
    }
    switch (family_) {
        case Family::solid: c.sigeps.call(c.entries[0]); break;
        case Family::shell: c.sigepsc.call(c.entries[0]); break;
        case Family::user_solid:
            // The order matters: the two get calls load the record from the host's blocks, the law
            // works on the record, and the set call brings its results back to the blocks that
            // new_stress() reads.
            c.get.call(c.entries[0]);
            c.get2.call(c.entries[1]);
            c.law99.call(c.entries[2]);
            c.set.call(c.entries[3]);
            break;
        case Family::user_shell:
            c.getc.call(c.entries[0]);
            c.getc2.call(c.entries[1]);
            c.law99c.call(c.entries[2]);
            c.setc.call(c.entries[3]);
            // V37 comes back through a call of its own. Without it, what the law left there would
            // not reach the host's block or the next step.
            c.setc2.call(c.entries[4]);
            break;
    }
}

// One of the two loops finds nothing: solid and shell have the new stress among the routine
// arguments, the user families in the record. On shells the zz entry stays at the 0 it was
// initialised to.
Six MaterialPoint::new_stress() const {
    Six out{};
    for (const Slot& slot : argument_layout(family_))
        if (slot.role == Role::new_stress) out[slot.component] = arg(slot.position)[0];
    for (const Slot& slot : field_layout(family_))
        if (slot.role == Role::new_stress) out[slot.component] = field(slot.position)[0];
    return out;
}

void MaterialPoint::commit() {
    Six s = new_stress();
    // Copies the family's components only, so on shells stress_[2] keeps its earlier value
    // although new_stress() gives 0 there.
    for (int c : components()) stress_[c] = s[c];
}

double MaterialPoint::sound_speed() const {
    for (const Slot& slot : argument_layout(family_))
        if (slot.role == Role::sound_speed) return arg(slot.position)[0];
    for (const Slot& slot : field_layout(family_))
        if (slot.role == Role::sound_speed) return field(slot.position)[0];
    return 0;
}

// Goes through the columns in the same order as state_values(), so a name and a value with the
// same index belong together.
std::vector<std::string> MaterialPoint::state_names() const {
    std::vector<std::string> names;
    for (const StateColumn& c : state_)
        for (int k = 0; k < c.count; ++k) names.push_back(c.name(k));
    return names;
}

std::vector<double> MaterialPoint::state_values() const {
    std::vector<double> values;
    for (const StateColumn& c : state_) {
        const double* block = c.record ? field(c.argument) : arg(c.argument);
        for (int k = 0; k < c.count; ++k) values.push_back(block[k]);
    }
    return values;
}

// Repeats the layout of field_offset() with the sizes stored in the snapshot, so it can be read
// without the point. A change to the layout must be made in both.
const double* MaterialPoint::Snapshot::field(int k) const {
    return values.data() + static_cast<std::size_t>(arguments) * block_values +
           static_cast<std::size_t>(k - 1) * zeluser_record_capacity;
}
const double* MaterialPoint::Snapshot::uparam() const { return field(fields + 1); }
std::size_t MaterialPoint::Snapshot::uparam_size() const {
    return values.size() - static_cast<std::size_t>(uparam() - values.data());
}

MaterialPoint::Snapshot MaterialPoint::save() const {
    Snapshot s;
    save(s);
    return s;
}

// assign() reuses the capacity the vectors already have, so saving repeatedly into one Snapshot of
// the same size allocates only the first time.
void MaterialPoint::save(Snapshot& into) const {
    into.arguments = arguments_;
    into.block_values = block_values_;
    into.fields = fields_;
    into.values.assign(values_.begin(), values_.end());
    into.header.assign(header_.begin(), header_.end());
    into.stress = stress_;
}

// Copies into the existing storage, which keeps the addresses bound in the constructor valid. The
// snapshot must come from a point with the same family and block size, because the copy runs for
// the snapshot's length, not the point's.
void MaterialPoint::restore(const Snapshot& snapshot) {
    std::copy(snapshot.values.begin(), snapshot.values.end(), values_.begin());
    std::copy(snapshot.header.begin(), snapshot.header.end(), header_.begin());
    stress_ = snapshot.stress;
}

// Lays given values over the present ones: numbers outside the family's range are skipped, lists
// that are too long are cut, and a short list leaves the remaining entries as they were. With
// block_values_ at 1, a given argument of four values sets only the first.
void MaterialPoint::overlay(const GivenState& given) {
    for (const auto& [k, v] : given.args)
        if (k >= 1 && k <= arguments_)
            std::copy_n(v.begin(), std::min<std::size_t>(v.size(), static_cast<std::size_t>(block_values_)), arg(k));
    for (std::size_t k = 0; k < given.fields.size() && k < static_cast<std::size_t>(fields_); ++k)
        std::copy_n(given.fields[k].begin(), std::min<std::size_t>(given.fields[k].size(), zeluser_record_capacity),
                    field(static_cast<int>(k) + 1));
    for (std::size_t k = 0; k < given.header.size() && k < header_.size(); ++k) header_[k] = given.header[k];
    std::copy_n(given.uparam.begin(), std::min<std::size_t>(given.uparam.size(), maxuparam), uparam());
    // Needed besides the old stress blocks, because fill() overwrites those from stress_ at the
    // next update.
    stress_ = given.stress;
}

}  // namespace zelhost::mat
