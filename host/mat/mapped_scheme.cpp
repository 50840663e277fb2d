// The scheme of a mapped family (argument_map.hpp): one block per routine argument laid
// out from the test file's map, each between guard bytes, with every byte the map does not
// name watched as well; the inputs set from their histories before each call, the state
// and outputs left to the routine, the outputs read back as columns; host services
// scripted and recorded; the window's starter calls and input file, the interface buffer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "mat/argument_map.hpp"
#include "mat/driving.hpp"
#include "mat/output.hpp"
#include "mat/schemes.hpp"
#include "core/calls.hpp"
#include "core/capture.hpp"
#include "core/entry_args.hpp"
#include "core/service_table.hpp"

namespace zelhost::mat {

namespace {

constexpr unsigned char guard_byte = 0xA7;
// A multiple of 8, so that block starts stay on double boundaries.
constexpr int guard_bytes = 64;

// One block per routine argument (and per starter argument the map does not tie to one),
// in one array of doubles so that every block is aligned for them.
class MappedBlocks {
public:
    // Reserves a block and returns its index; the memory comes with allocate(), so all blocks must
    // be added before it. Sizes are rounded up to 8 bytes: a first block of 12 bytes starts at 64
    // and moves offset_ to 64 + 16 + 64 = 144, which puts the next block at 208.
    int add(int bytes, std::string name, std::vector<std::pair<int, int>> mapped) {
        Block b{offset_ + guard_bytes, bytes, std::move(name), std::move(mapped)};
        offset_ = b.start + (bytes + 7) / 8 * 8 + guard_bytes;
        blocks_.push_back(std::move(b));
        return static_cast<int>(blocks_.size()) - 1;
    }
    // Fills everything with the guard byte and then zeroes the mapped ranges, so what still holds
    // the pattern afterwards is exactly what broken_guard() watches. Pointers from block() are
    // valid from here on, as the storage is not resized again.
    void allocate() {
        storage_.assign(static_cast<std::size_t>(offset_ + 7) / 8, 0.0);
        std::memset(storage_.data(), guard_byte, storage_.size() * 8);
        for (const Block& b : blocks_)
            for (auto [first, end] : b.mapped) std::memset(bytes() + b.start + first, 0, static_cast<std::size_t>(end - first));
    }
    unsigned char* block(int k) { return bytes() + blocks_[static_cast<std::size_t>(k)].start; }

    // The first byte the map names in no block that is not as the driver left it.
    std::string broken_guard() const {
        const unsigned char* all = reinterpret_cast<const unsigned char*>(storage_.data());
        for (const Block& b : blocks_) {
            // The padding up to the next multiple of 8 is watched as well: a block of 12 bytes is
            // scanned from offset -64 to 79, and a change at offset 13 is reported as past its 12
            // bytes.
            const int size = (b.bytes + 7) / 8 * 8;
            for (int j = -guard_bytes; j < size + guard_bytes; ++j) {
                bool mapped = false;
                for (auto [first, end] : b.mapped) mapped = mapped || (j >= first && j < end);
                // Mapped bytes are the routine's to change; any other byte must still hold the
                // pattern.
                if (mapped || all[b.start + j] == guard_byte) continue;
                const std::string where = b.name + ", byte offset " + std::to_string(j);
                if (j < 0) return where + " (before the block)";
                if (j >= b.bytes)
                    return where + (b.bytes == 0 ? " (the map names no value in it)"
                                                 : " (past the " + std::to_string(b.bytes) + " bytes the map names)");
                return where + " (between the values the map names)";
            }
        }
        return "";
    }

private:
    struct Block {
        // start is the byte offset in storage_ of the block's own first byte, after its leading
        // guard; bytes is the size before rounding up.
        int start, bytes;
        std::string name;
        std::vector<std::pair<int, int>> mapped;  // byte ranges the routine may write
    };
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(storage_.data()); }
    std::vector<Block> blocks_;
    std::vector<double> storage_;
    int offset_ = 0;
};

// ---- scripted host services ----

struct ServiceCallRecord {
    int slot;
    // Integers are stored as doubles too, and an argument passed as a null pointer as NaN.
    std::vector<double> args;
    double returned;
};

struct Script {
    // Points into the map's list of services, which the script does not own; null where a slot is
    // not scripted. The scheme's destructor clears these pointers.
    const ScriptedService* service[zeluser::service_count] = {};
    double now[zeluser::service_count] = {};  // what each returns in the step being run
    std::vector<ServiceCallRecord> calls;     // in the step being run
};
// One script for the whole process, because a service function receives only the routine's
// arguments and has no other way to find the scheme that runs.
Script& script() {
    static Script& s = *new Script;  // exit-time reports may still run a call
    return s;
}

// A history's value as an integer argument or result: the nearest, within the range.
int nearest_int(double x) {
    // NaN has to be caught first: fmin would pass over it and return the upper limit. Otherwise
    // 2.7 gives 3 and 1e12 gives 2147483647.
    if (!(x == x)) return 0;
    const double limited = std::fmax(-2147483648.0, std::fmin(2147483647.0, std::nearbyint(x)));
    return static_cast<int>(limited);
}

// The common body of all scripted services: it notes the call for row() and services.log and
// returns the value that step() set for the slot. Only as many arguments as the script declares
// are read, each through its declared type, so the declaration must match what the routine passes
// and name no more than six.
double record_service(int slot, void* const* a) {
    Script& s = script();
    const ScriptedService* service = s.service[slot];
    ServiceCallRecord r{slot, {}, s.now[slot]};
    if (service)
        for (std::size_t k = 0; k < service->argument_integer.size(); ++k)
            r.args.push_back(!a[k] ? std::nan("") : service->argument_integer[k] ? *static_cast<int*>(a[k])
                                                                               : *static_cast<double*>(a[k]));
    s.calls.push_back(std::move(r));
    return s.now[slot];
}

template <int Slot>
struct ScriptedInteger {
    // A plain function pointer cannot carry its slot, so the slot is a template parameter and each
    // slot gets its own function. All six pointers are taken, but record_service() looks only at
    // the declared ones.
    static int service(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
        void* const a[6] = {a1, a2, a3, a4, a5, a6};
        return nearest_int(record_service(Slot, a));
    }
};
template <int Slot>
struct ScriptedReal {
    static double service(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
        void* const a[6] = {a1, a2, a3, a4, a5, a6};
        return record_service(Slot, a);
    }
};

void set_callback(const Session& s, ServiceTable& table) {
    // The entry is optional: a library that does not export it is left as it is.
    if (auto* f = s.library().entry<void(void**)>("set_callback")) f(table.data());
}

std::string number_list(const std::vector<double>& v) {
    std::string out;
    for (double x : v) out += (out.empty() ? "" : ", ") + number_text(x);
    return out;
}

class MappedScheme : public Scheme {
public:
    // Keeps references into setup, which must therefore outlive the scheme; map_ and family_ are
    // taken from it in the order the fields are declared. history_ ties each history name of the
    // map to its index in the loading's inputs, and a name the loading lacks gets no entry, so
    // looking it up later throws.
    explicit MappedScheme(const RunSetup& setup) : setup_(setup), map_(setup.mapped), family_(*map_.family) {
        columns_ = mapped_columns(map_);
        type_ = map_.type;
        slot_ = family_.slot(map_.type);
        what_ = std::string(family_.name) + (family_.typed ? " type " + std::to_string(map_.type) : "");
        for (const std::string& name : map_.history_names())
            for (std::size_t i = 0; i < setup.loading.inputs.size(); ++i)
                if (setup.loading.inputs[i] == name) history_[name] = i;
    }
    ~MappedScheme() override {
        // Without read() nothing was installed. Otherwise the script's pointers into the map are
        // dropped and the library gets the regular services back, so the session must still be
        // alive here.
        if (session_) {
            Script& s = script();
            for (const ScriptedService*& p : s.service) p = nullptr;
            Services::instance().install(session_->library());
        }
    }

    // Prepares all that the engine calls rely on, in a fixed order: the starters write into the
    // blocks of layout(), may call the scripted services and may need the window file, so all
    // three come before them. The first starter that fails ends the run.
    Failure read(const Session& s, std::ostream& trace, std::string& listing) override {
        session_ = &s;
        layout();
        install_services(s);
        if (family_.window_file) write_file(window_file_, map_.window_input);
        // This run's lines only: a folder run in before holds an earlier run's.
        std::remove("relayed.log");
        std::remove("services.log");
        for (const char* entry : family_.readers) {
            Failure f = starter_call(s, entry, trace, listing);
            if (f.exit_code != exit_passed) return f;
        }
        return {};
    }

    const std::vector<std::string>& columns() const override { return columns_; }
    // Row 0 shows the inputs as the first step starts from: their histories' first values
    // and the constants; each call is handed its own step's values over them.
    int start() override {
        // Needs the blocks that read() laid out. The resize fills missing start values with 0, so
        // that each index in history_ stays within range.
        std::vector<double> first = setup_.loading.inputs_start;
        first.resize(setup_.loading.inputs.size());
        put_inputs(first);
        return 1;
    }

    // Only the time is saved: the routine's state lives in the blocks alone, which is why replay()
    // goes back to the start.
    void save(State& into) const override { into.time = mark_.time; }

    // Runs one engine call: the services' return values and the inputs are set first, then the
    // routine is called, then what it relayed and which services it called are logged. A failed
    // call returns before the logs are written and the step is marked as ended, so neither file
    // shows the failing step.
    Failure step(RunContext& context, int number, const Step& step, const State&) override {
        auto value = [&](const std::string& history) { return step.inputs[history_.at(history)]; };
        Script& sc = script();
        // A service returns one value throughout a step, either its constant or its history's
        // value at the step's end.
        for (const ScriptedService& sv : map_.services)
            sc.now[sv.slot] = sv.history.empty() ? sv.value : value(sv.history);
        // Drops the calls of the step before, and for the first step those of the starters.
        sc.calls.clear();
        put_inputs(step.inputs);
        // The list of relayed lines keeps growing over the run, so the step's own lines are those
        // past this count.
        const std::size_t lines_before = Services::instance().lines().size();
        Failure failure;
        const EntryPointInfo* entry = entry_point(family_.entry);
        void* function = context.session.entry(family_.entry);
        bool ok = context.call(
            [&] {
                // The interface buffer is set again right before each engine call, through the
                // library's own entry. Its first item goes as an integer, which put_inputs() has
                // already rounded, so the cast loses nothing.
                if (map_.buffer) {
                    int integer = static_cast<int>(buffer_[0]);
                    void* a[10] = {&integer};
                    for (std::size_t k = 1; k < 10; ++k) a[k] = &buffer_[k];
                    const EntryPointInfo* set = entry_point("ENG_GET_UINTBUF_VAR");
                    set->invoke(context.session.entry("ENG_GET_UINTBUF_VAR"), a);
                }
                entry->invoke(function, addresses_.data());
            },
            {family_.entry, &slot_, &what_, number, step.time, 0}, outputs_, blocks_, failure);
        if (!ok) return failure;
        std::vector<RelayedLine> lines = Services::instance().lines();
        lines_ = static_cast<int>(lines.size() - lines_before);
        if (family_.relays) {
            // Opened to append, as each step adds its lines; read() removed the file of an earlier
            // run.
            std::ofstream out("relayed.log", std::ios::app);
            for (std::size_t k = lines_before; k < lines.size(); ++k)
                out << "step " << number << ": " << lines[k].text << "\n";
        }
        bool logged = false;
        for (const ScriptedService& sv : map_.services) logged = logged || !sv.columns;
        if (logged) {
            std::ofstream out("services.log", std::ios::app);
            for (const ServiceCallRecord& r : sc.calls)
                if (!sc.service[r.slot] || !sc.service[r.slot]->columns)
                    out << "step " << number << ", time " << number_text(step.time) << ": service " << r.slot << " ("
                        << number_list(r.args) << ") returned " << number_text(r.returned) << "\n";
        }
        mark_.end(number, step.time);
        return {};
    }

    // Values are matched to columns() by position alone, so this order has to agree with that of
    // mapped_columns(): mapped values, buffer, relayed line count, then services. A change on one
    // side needs the same change on the other.
    void row(std::vector<double>& values) const override {
        mark_.start_row(values);
        for (const MappedValue& v : map_.values) {
            // The cast is there because block_of() is not const; the block is only read.
            const unsigned char* at = const_cast<MappedScheme*>(this)->block_of(v) + v.first_byte();
            for (int k = 0; k < v.count; ++k) {
                if (v.integer) {
                    int i;
                    // Copied out byte by byte because the storage is an array of doubles, which
                    // may not be read through an int pointer.
                    std::memcpy(&i, at + 4 * k, 4);
                    values.push_back(i);
                } else {
                    double x;
                    std::memcpy(&x, at + 8 * k, 8);
                    values.push_back(x);
                }
            }
        }
        if (map_.buffer)
            for (double b : buffer_) values.push_back(b);
        if (family_.relays) values.push_back(lines_);
        const Script& sc = script();
        for (const ScriptedService& sv : map_.services) {
            if (!sv.columns) continue;
            int calls = 0;
            const ServiceCallRecord* last = nullptr;
            // A routine may call a service several times in a step: the row gives the number of
            // calls and the arguments of the last one. Three calls show 3 and the third call's
            // arguments; no call shows 0 and zeros.
            for (const ServiceCallRecord& r : sc.calls)
                if (r.slot == sv.slot) ++calls, last = &r;
            values.push_back(calls);
            for (std::size_t k = 0; k < sv.argument_integer.size(); ++k)
                values.push_back(last ? last->args[k] : 0.0);
        }
    }

    // The routine's state is its own; the replay runs the map, the services and the loading
    // again from the start, one step per time, through the failing step.
    std::string replay(const State& at, const Step&) const override {
        std::ostringstream out;
        auto list = [&](const std::vector<double>& v, bool integer) {
            std::string text = "[";
            for (std::size_t k = 0; k < v.size(); ++k)
                text += (k ? ", " : "") + (integer ? std::to_string(static_cast<long long>(v[k])) : toml_number(v[k]));
            return text + "]";
        };
        // Writes a text as an array of its lines, and no key at all for an empty text. A final
        // newline adds no item: "a\nb\n" gives ["a", "b"].
        auto lines = [&](const std::string& key, const std::string& text) {
            if (text.empty()) return;
            out << key << " = [";
            std::size_t begin = 0, n = 0;
            while (begin < text.size()) {
                std::size_t end = text.find('\n', begin);
                if (end == std::string::npos) end = text.size();
                out << (n++ ? ", " : "") << toml_string(text.substr(begin, end - begin));
                begin = end + 1;
            }
            out << "]\n";
        };
        out << "# zelhost test replay: the loading from the start through step " << at.step << ".\n"
            << "# Run it with: zelhost test FILE\n"
            << "kind = " << toml_string(family_.name) << "\ntitle = "
            << toml_string((setup_.title.empty() ? "" : setup_.title + ", ") + "replay through step " +
                           std::to_string(at.step))
            << "\n";
        if (family_.typed) out << "type = " << map_.type << "\n";
        lines("si", map_.si_text);
        lines("input", map_.window_input);
        if (map_.buffer) {
            // An item driven by a history is written as the history's name, a fixed one as its
            // number, the first without decimals because it is an integer.
            auto item = [&](std::size_t k) {
                return map_.buffer_histories[k].empty()
                           ? (k == 0 ? std::to_string(static_cast<long long>(map_.buffer_values[0])) : toml_number(map_.buffer_values[k]))
                           : toml_string(map_.buffer_histories[k]);
            };
            out << "\n[buffer]\ninteger = " << item(0) << "\nvalues = [";
            for (std::size_t k = 1; k < 10; ++k) out << (k > 1 ? ", " : "") << item(k);
            out << "]\n";
        }
        for (const ScriptedService& sv : map_.services) {
            out << "\n[services." << sv.slot << "]\ntype = \"" << (sv.real ? "double" : "int") << "\"\nreturns = "
                << (sv.history.empty() ? (sv.real ? toml_number(sv.value) : std::to_string(static_cast<long long>(sv.value)))
                                       : toml_string(sv.history))
                << "\narguments = [";
            for (std::size_t k = 0; k < sv.argument_integer.size(); ++k)
                out << (k ? ", " : "") << (sv.argument_integer[k] ? "\"int\"" : "\"double\"");
            out << "]\nrecord = \"" << (sv.columns ? "columns" : "log") << "\"\n";
        }
        for (const MappedValue& v : map_.values) {
            // Indexed by the value of the role, so the order must follow that of MapRole.
            static const char* const roles[] = {"input", "state", "output"};
            out << "\n[[argument]]\nposition = " << v.position << "\nindex = " << v.index
                << "\nname = " << toml_string(v.name) << "\ntype = \"" << (v.integer ? "int" : "double")
                << "\"\ncount = " << v.count << "\nrole = \"" << roles[static_cast<int>(v.role)] << "\"\n";
            // An input that is neither state, output nor constant gets no value here: its history
            // follows under [loading].
            if (v.role != MapRole::input) out << "initial = " << list(v.initial, v.integer) << "\n";
            else if (v.constant) out << "value = " << list(v.initial, v.integer) << "\n";
            if (v.reader_position) out << "starter = " << v.reader_position << "\n";
        }
        // Steps are numbered from 1, so at.step must be at least 1.
        const std::size_t last = static_cast<std::size_t>(at.step - 1);
        const std::vector<Step>& steps = setup_.loading.steps;
        // The list opens with the start of the first step, so it is one longer than the number of
        // steps: steps of length 1 ending at 1, 2 and 3, replayed through step 2, give 0, 1, 2.
        out << "\n[loading]\ntimes = [" << toml_number(steps[0].time - steps[0].timestep);
        for (std::size_t k = 0; k <= last; ++k) out << ", " << toml_number(steps[k].time);
        out << "]\nsteps = 1\n";
        for (std::size_t i = 0; i < setup_.loading.inputs.size(); ++i) {
            // Each step takes its inputs at its end: the value at the start is not read.
            out << setup_.loading.inputs[i] << " = [" << toml_number(steps[0].inputs[i]);
            for (std::size_t k = 0; k <= last; ++k) out << ", " << toml_number(steps[k].inputs[i]);
            out << "]\n";
        }
        return out.str();
    }

    // A family without starters reports its engine entry instead. reader_slot() makes the same
    // choice, so that name and slot belong to the same routine.
    std::string reader_entry() const override { return family_.readers.empty() ? family_.entry : family_.readers[0]; }
    std::string reader_slot() const override {
        return family_.readers.empty() ? slot_ : find_reader(family_.readers[0])->slot(1);
    }

private:
    // Holds only for a position that layout() gave a block; the others have -1 in block_.
    unsigned char* block_of(const MappedValue& v) { return blocks_.block(block_[static_cast<std::size_t>(v.position)]); }

    void layout() {
        const int n = family_.routine_arguments;
        // One entry more than there are arguments, so that positions counted from 1 index it
        // directly.
        block_.assign(static_cast<std::size_t>(n + 1), -1);
        for (int k = 1; k <= n; ++k) {
            // Place 0 means that the entry does not pass this argument, so it gets no block.
            if (entry_place(family_, k) == 0) continue;
            int bytes = 0;
            std::vector<std::pair<int, int>> mapped;
            for (const MappedValue& v : map_.values)
                if (v.position == k) {
                    // The block reaches to the furthest mapped byte: values ending at bytes 8 and
                    // 24 make it 24 bytes long. An argument with no mapped value gets an empty
                    // block, so a write near its address is noticed.
                    bytes = std::max(bytes, v.end_byte());
                    mapped.emplace_back(v.first_byte(), v.end_byte());
                }
            block_[static_cast<std::size_t>(k)] = blocks_.add(bytes, "argument " + std::to_string(k), mapped);
        }
        // Starter arguments the map ties to no engine argument: empty blocks, watched.
        starter_block_.assign(static_cast<std::size_t>(family_.reader_arguments + 3), -1);
        // Starter arguments count from 3, after the root name and its length. One tied to an
        // engine argument shares that argument's block, so what the starter stores there is what
        // the engine call finds.
        for (int k = 3; k < 3 + family_.reader_arguments; ++k) {
            for (const MappedValue& v : map_.values)
                if (v.reader_position == k) starter_block_[static_cast<std::size_t>(k)] = block_[static_cast<std::size_t>(v.position)];
            if (starter_block_[static_cast<std::size_t>(k)] < 0)
                starter_block_[static_cast<std::size_t>(k)] = blocks_.add(0, "starter argument " + std::to_string(k), {});
        }
        // Has to follow the last add() and precede all the addresses taken below.
        blocks_.allocate();
        for (const MappedValue& v : map_.values) {
            // Inputs are left at zero here and filled by put_inputs(). State and outputs get their
            // initial values before the starters run, so a starter can replace them.
            if (v.role == MapRole::input) continue;
            unsigned char* at = block_of(v) + v.first_byte();
            for (int k = 0; k < v.count; ++k) {
                const double x = v.initial[static_cast<std::size_t>(k)];
                if (v.integer) {
                    const int i = static_cast<int>(x);
                    std::memcpy(at + 4 * k, &i, 4);
                } else {
                    std::memcpy(at + 8 * k, &x, 8);
                    // Only doubles are listed for the check on outputs, state values included. The
                    // pointers lead straight into the blocks, so they show what the latest call
                    // left there.
                    outputs_.push_back({v.column(k) + " (argument " + std::to_string(v.position) + ")",
                                        reinterpret_cast<const double*>(at + 8 * k)});
                }
            }
        }
        const EntryPointInfo* entry = entry_point(family_.entry);
        // Places that nothing below fills stay null.
        addresses_.assign(entry->argument_count, nullptr);
        if (family_.typed) addresses_[0] = &type_;
        if (family_.window_file) {
            addresses_[0] = window_file_.data();
            addresses_[1] = &window_length_;
        }
        for (int k = 1; k <= family_.routine_arguments; ++k)
            if (int place = entry_place(family_, k))
                addresses_[static_cast<std::size_t>(place - 1)] = blocks_.block(block_[static_cast<std::size_t>(k)]);
    }

    void install_services(const Session& s) {
        if (map_.services.empty()) return;
        // Starts from the regular table and replaces only the scripted slots, so the other
        // services keep working as usual.
        ServiceTable table = Services::instance().table();
        // The slot is a template parameter but known only at run time, so both tables are built
        // for all slots and the matching entry is picked from one of them.
        const ServiceTable integers = service_table<ScriptedInteger>(), reals = service_table<ScriptedReal>();
        Script& sc = script();
        for (const ScriptedService& sv : map_.services) {
            table[static_cast<std::size_t>(sv.slot)] = (sv.real ? reals : integers)[static_cast<std::size_t>(sv.slot)];
            sc.service[sv.slot] = &sv;
            // This is what a starter gets, as step() sets the value of a history only later.
            sc.now[sv.slot] = sv.value;
        }
        set_callback(s, table);
    }

    // ST_USERWIS, ST_USERWIS_INI: the SI file written, the SO file emptied, the starter
    // arguments the map ties to the engine's blocks.
    Failure starter_call(const Session& s, const char* name, std::ostream& trace, std::string& listing) {
        const Reader& reader = *find_reader(name);
        const std::string root = "zelhost";
        const std::string si = reader_file(reader, "SI", root, 1), so = reader_file(reader, "SO", root, 1);
        write_file(si, map_.si_text);
        // Emptied so that the listing read back below holds this call's output alone.
        write_file(so, "");
        int length = static_cast<int>(root.size());
        // A copy that may be written to, since the routine receives a plain pointer to the
        // characters.
        std::string root_text = root;
        const EntryPointInfo* entry = entry_point(name);
        std::vector<void*> a(entry->argument_count, nullptr);
        a[0] = root_text.data();
        a[1] = &length;
        // Argument k sits at index k - 1, after the root name and its length.
        for (std::size_t k = 3; k <= entry->argument_count; ++k) a[k - 1] = blocks_.block(starter_block_[k]);
        {
            StdoutCapture capture;
            {
                // The inner scope ends the routine's locale before the captured text is written to
                // the trace.
                RoutineLocale locale;
                entry->invoke(s.entry(name), a.data());
            }
            trace << capture.finish();
        }
        // Taken before the checks below, so the listing is there even when the starter is found to
        // have failed.
        listing += read_file(so);
        s.stop_if_asked(std::string(name) + " for the user window");
        // Checked after each starter, so that the message names the one that wrote out of place.
        std::string broken = blocks_.broken_guard();
        if (!broken.empty())
            return {exit_reader_failed,
                    std::string(name) + " (slot " + reader.slot(1) + ") wrote outside the blocks it was handed: " + broken};
        return {};
    }

    // The inputs' places in the blocks and the interface buffer, from `inputs` (the
    // loading's values, in the order of its inputs).
    void put_inputs(const std::vector<double>& inputs) {
        auto value = [&](const std::string& history) { return inputs[history_.at(history)]; };
        for (const MappedValue& v : map_.values) {
            if (v.role != MapRole::input) continue;
            unsigned char* at = block_of(v) + v.first_byte();
            for (int k = 0; k < v.count; ++k) {
                // Constants are written again each time too, so a routine that overwrites its
                // inputs still finds them intact at the next call.
                const double x = v.constant ? v.initial[static_cast<std::size_t>(k)] : value(v.column(k));
                if (v.integer) {
                    const int i = nearest_int(x);
                    std::memcpy(at + 4 * k, &i, 4);
                } else {
                    std::memcpy(at + 8 * k, &x, 8);
                }
            }
        }
        if (map_.buffer)
            for (std::size_t k = 0; k < 10; ++k)
                buffer_[k] = map_.buffer_histories[k].empty() ? map_.buffer_values[k] : value(map_.buffer_histories[k]);
        // Rounded here, so that row() shows the integer the routine receives: 2.6 becomes 3, where
        // the cast in step() alone would give 2.
        if (map_.buffer) buffer_[0] = nearest_int(buffer_[0]);
    }

    const RunSetup& setup_;
    const MappedSetup& map_;
    const MappedFamily& family_;
    const Session* session_ = nullptr;
    std::vector<std::string> columns_;
    std::map<std::string, std::size_t> history_;
    MappedBlocks blocks_;
    // Indices into blocks_ by argument number, -1 for none; several starter arguments may share a
    // block with an engine argument.
    std::vector<int> block_, starter_block_;
    // Handed unchanged to each engine call. It holds addresses of this object's own fields as well
    // as of the blocks, so the scheme must not be copied or moved once layout() has run.
    std::vector<void*> addresses_;
    std::vector<OutputValue> outputs_;
    std::string window_file_ = "window.inp";
    // The number of characters in window_file_; the two must change together.
    int window_length_ = 10;
    int type_ = 0;
    std::array<double, 10> buffer_{};
    int lines_ = 0;
    StepMark mark_;
    std::string slot_, what_;
};

}  // namespace

// The scheme keeps a reference to setup, so the caller must keep it alive as long as the scheme.
std::unique_ptr<Scheme> make_mapped_scheme(const RunSetup& setup) {
    return std::make_unique<MappedScheme>(setup);
}

}  // namespace zelhost::mat
