// Families whose arguments the library only hands on (sensors, the user window, interface
// failure): a test file names what each argument position holds, and the driver lays the
// blocks out from that map, fills the inputs, carries the state, reads the outputs back as
// columns and watches every byte it did not hand over. A [services] table scripts what
// host services return and records their calls.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace zelhost::mat {

// A family the driver runs through an argument map: its engine entry point, which of the
// routine's arguments the library fills itself, and the starter calls before the run.
struct MappedFamily {
    const char* name;          // as `kind` names it
    const char* entry;         // ENG_USER_SENS
    bool typed;                // selected by a type number (argument 1 of the entry point)
    std::vector<int> types = {};    // the numbers that reach a routine
    std::string (*slot)(int type);
    int routine_arguments;
    std::vector<int> places = {};   // routine argument k: place places[k - 1] of the entry, 0 if
    std::vector<const char*> library_names = {};  // the library fills it with this
    bool relays = false;       // lines on a scratch unit go to host_write_line
    bool window_file = false;  // entry arguments 1 and 2: the window input file
    bool buffer = false;       // ENG_GET_UINTBUF_VAR before each call
    std::vector<const char*> readers = {};        // starter calls, in order
    int reader_arguments = 0;  // their arguments 3.. handed on (the most of the calls)
    bool own_kind = true;      // a kind of its name; else `kind = "mapped"` with its entry
};
const std::vector<MappedFamily>& mapped_families();
// The family of kind `name`, or of `kind = "mapped"` and entry point `entry`; null if none.
const MappedFamily* find_mapped_family(const std::string& name);
const MappedFamily* find_mapped_entry(const std::string& entry);
// The entry points a mapped run can name, for messages.
std::string mapped_entries();
// The entry point place of routine argument k, 0 if the library fills it.
int entry_place(const MappedFamily& f, int routine_argument);

enum class MapRole : unsigned char { input, state, output };

// One run of values within an argument's block.
struct MappedValue {
    int position = 0;          // routine argument
    int index = 1;             // the first value, 1-based, counted in the value's type
    bool integer = false;      // 32-bit integers, else doubles
    int count = 1;
    MapRole role = MapRole::input;
    std::string name;
    std::vector<double> initial;  // state and outputs: at the start; inputs: a constant value
    bool constant = false;        // an input given by `value`, not by a history
    int reader_position = 0;      // the starter calls' argument holding the same block
    int line = 0;
    int first_byte() const { return (index - 1) * (integer ? 4 : 8); }
    int end_byte() const { return first_byte() + count * (integer ? 4 : 8); }
    std::string column(int k) const { return count == 1 ? name : name + "_" + std::to_string(k + 1); }
};

// A host service whose result the test file gives.
struct ScriptedService {
    int slot = 0;
    bool real = false;                   // returns a double, else an integer
    double value = 0;                    // returned, or
    std::string history;                 // the loading history whose value it returns
    std::vector<bool> argument_integer;  // the arguments recorded, by type
    bool columns = true;                 // calls as columns, else in services.log
    int line = 0;
};

struct MappedSetup {
    const MappedFamily* family = nullptr;
    int type = 0;
    std::vector<MappedValue> values;
    std::vector<ScriptedService> services;
    // The interface failure buffer set before each call: its integer and nine values,
    // each a constant or a history.
    bool buffer = false;
    std::array<double, 10> buffer_values{};
    std::array<std::string, 10> buffer_histories;
    std::string window_input;  // the window input file's text
    std::string si_text;       // the starter calls' SI file
    // The loading histories the map asks for, and the names it allows.
    std::vector<std::string> needed_histories() const;
    std::vector<std::string> history_names() const;
};

// A mistake in the map: its line, key and what is wrong.
struct MapMistake {
    int line;
    std::string key, what;
};

// The columns of a mapped run: step, time, each value of the map (name, or name_1 ...),
// the buffer as set, the relayed lines, each recorded service.
std::vector<std::string> mapped_columns(const MappedSetup& setup);
// A recorded service's column: service_21_calls, service_21_a1 ...
std::string service_column(int slot, const std::string& what);

}  // namespace zelhost::mat
