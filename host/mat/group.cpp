#include "mat/group.hpp"

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/capture.hpp"
#include "zeluser/records.hpp"

namespace zelhost::mat {
namespace {

// A signalling NaN with a payload of its own: no routine computes it by chance.
constexpr std::uint64_t guard_bits = 0x7FF4DEADBEEFF00DULL;

double guard_value() {
    double v;
    std::memcpy(&v, &guard_bits, sizeof v);
    return v;
}

bool is_guard(const double& v) { return std::memcmp(&v, &guard_bits, sizeof v) == 0; }

// Values a reader argument of no known size gets.
constexpr int reader_block = 64;

std::string role_name(const char* prefix, int position, const char* name) {
    std::string s = std::string(prefix) + std::to_string(position);
    return name ? s + " (" + name + ")" : s;
}

const ArgumentRole* role_at(const std::vector<ArgumentRole>& roles, int position) {
    for (const ArgumentRole& r : roles)
        if (r.position == position) return &r;
    return nullptr;
}

bool integer_role(Role r) {
    return r == Role::nuparam || r == Role::maxuparam || r == Role::count || r == Role::integer ||
           r == Role::element_id || r == Role::material_id || r == Role::nel;
}

}  // namespace

void put_int(double* block, int value) { std::memcpy(block, &value, sizeof value); }

int get_int(const double* block) {
    int v;
    std::memcpy(&v, block, sizeof v);
    return v;
}

int GuardedBlocks::add(int values, std::string name) {
    offsets_.push_back(end_);
    sizes_.push_back(values);
    names_.push_back(std::move(name));
    end_ += static_cast<std::size_t>(values) + guard;
    return static_cast<int>(offsets_.size()) - 1;
}

void GuardedBlocks::allocate() {
    values_.assign(end_, 0.0);
    const double g = guard_value();
    std::fill_n(values_.begin(), guard, g);
    for (std::size_t k = 0; k < offsets_.size(); ++k)
        std::fill_n(values_.begin() + static_cast<std::ptrdiff_t>(offsets_[k] + static_cast<std::size_t>(sizes_[k])),
                    guard, g);
}

std::string GuardedBlocks::broken_guard() const {
    if (offsets_.empty()) return "";
    for (int j = 0; j < guard; ++j)
        if (!is_guard(values_[static_cast<std::size_t>(j)]))
            return names_[0] + ", offset " + std::to_string(j - guard) + " (before its first value)";
    for (std::size_t k = 0; k < offsets_.size(); ++k) {
        const double* zone = values_.data() + offsets_[k] + static_cast<std::size_t>(sizes_[k]);
        for (int j = 0; j < guard; ++j) {
            if (is_guard(zone[j])) continue;
            // The nearer block's: past the end of this one, or before the start of the next.
            if (j < guard / 2 || k + 1 == offsets_.size())
                return names_[k] + ", offset " + std::to_string(sizes_[k] + j) + " (" + std::to_string(j + 1) +
                       " past its " + std::to_string(sizes_[k]) + " values)";
            return names_[k + 1] + ", offset " + std::to_string(j - guard) + " (before its first value)";
        }
    }
    return "";
}

// ---- element groups ----

ElementGroup::ElementGroup(const Family& family, int number, int elements, int block_values, int layers,
                           int maxuparam)
    : family_(family), number_(number), elements_(elements), block_values_(block_values),
      layers_(layers < 1 ? 1 : layers) {
    const int n = family_.routine_arguments;
    arguments_.assign(static_cast<std::size_t>(n * layers_), -1);
    for (int l = 0; l < layers_; ++l)
        for (int k = 1; k <= n; ++k) {
            const ArgumentRole* r = role_at(family_.arguments, k);
            if (l > 0 && !(r && r->per_layer)) {
                arguments_[static_cast<std::size_t>(l * n + k - 1)] = arguments_[static_cast<std::size_t>(k - 1)];
                continue;
            }
            std::string name = role_name("argument ", k, r ? r->name : nullptr);
            if (layers_ > 1 && r && r->per_layer) name += " of layer " + std::to_string(l + 1);
            arguments_[static_cast<std::size_t>(l * n + k - 1)] = blocks_.add(block_values_, name);
        }
    for (int v = 1; v <= family_.record_fields; ++v) {
        const ArgumentRole* r = role_at(family_.fields, v);
        fields_.push_back(blocks_.add(zeluser_record_capacity, role_name("record V", v, r ? r->name : nullptr)));
    }
    uparam_ = blocks_.add(maxuparam, "UPARAM");
    unread_ = blocks_.add(block_values_, "an argument the library does not read");
    blocks_.allocate();
    header_.assign(static_cast<std::size_t>(family_.header), 0);
    const bool scratch = std::find(family_.scratch_numbers.begin(), family_.scratch_numbers.end(), number_) !=
                         family_.scratch_numbers.end();
    for (int l = 0; l < layers_; ++l) calls_.push_back(build(scratch ? family_.update_scratch : family_.update, l));
}

int ElementGroup::argument_block(int position, int layer) const {
    return arguments_[static_cast<std::size_t>(layer * family_.routine_arguments + position - 1)];
}

double* ElementGroup::argument(int position, int layer) { return blocks_.block(argument_block(position, layer)); }
const double* ElementGroup::argument(int position, int layer) const {
    return blocks_.block(argument_block(position, layer));
}
double* ElementGroup::field(int n) { return blocks_.block(fields_[static_cast<std::size_t>(n - 1)]); }
const double* ElementGroup::field(int n) const { return blocks_.block(fields_[static_cast<std::size_t>(n - 1)]); }

double* ElementGroup::at(Role role, int component, int layer) {
    return const_cast<double*>(static_cast<const ElementGroup&>(*this).at(role, component, layer));
}

const double* ElementGroup::at(Role role, int component, int layer) const {
    if (role == Role::uparam) return uparam();
    bool in_fields = false;
    const ArgumentRole* r = find_role(family_, role, component, &in_fields);
    if (!r) return nullptr;
    return in_fields ? field(r->position) : argument(r->position, layer);
}

void ElementGroup::set_int(Role role, int value) {
    for (const ArgumentRole& r : family_.arguments)
        if (r.role == role)
            for (int l = 0; l < layers_; ++l) put_int(argument(r.position, l), value);
    for (const ArgumentRole& r : family_.fields)
        if (r.role == role) put_int(field(r.position), value);
    for (const ArgumentRole& r : family_.headers)
        if (r.role == role) header_[static_cast<std::size_t>(r.position - 1)] = value;
}

std::vector<ElementGroup::Call> ElementGroup::build(const std::vector<EntryCall>& calls, int layer) {
    std::vector<Call> out;
    for (const EntryCall& c : calls) {
        Call call;
        call.entry = entry_point(c.entry);
        call.addresses.assign(call.entry->argument_count, blocks_.block(unread_));
        for (const Places& p : c.places)
            for (int place = p.first; place <= p.last; ++place) {
                const int k = place - p.first;
                void*& a = call.addresses[static_cast<std::size_t>(place - 1)];
                switch (p.to) {
                    case To::number: a = &selector_; break;
                    case To::argument: {
                        const ArgumentRole* r = role_at(family_.arguments, p.start + k);
                        a = r && r->role == Role::uparam ? uparam() : argument(p.start + k, layer);
                        break;
                    }
                    case To::field: a = field(p.start + k); break;
                    case To::header: a = header(p.start + k); break;
                    case To::count: a = &count_; break;
                    case To::counted:
                        if (k % 2)
                            a = &count_;
                        else
                            a = field(p.start + k / 2);
                        break;
                    case To::unread:
                    case To::root:
                    case To::root_length: break;
                }
            }
        out.push_back(std::move(call));
    }
    return out;
}

void ElementGroup::update(const Session& s, int layer) {
    std::vector<Call>& calls = calls_[static_cast<std::size_t>(layer)];
    if (calls.front().function == nullptr)
        for (std::vector<Call>& per_layer : calls_)
            for (Call& c : per_layer) c.function = s.entry(c.entry->name);
    for (Call& c : calls) {
        // Fresh for every call, as a host's own variables are.
        selector_ = number_;
        count_ = elements_;
        c.entry->invoke(c.function, c.addresses.data());
    }
}

std::string ElementGroup::broken_guard() const {
    std::string broken = blocks_.broken_guard();
    if (!broken.empty() || watched_.empty()) return broken;
    for (const Watched& w : watched_)
        for (int k = 0; k < w.count; ++k) {
            const double v = blocks_.values()[w.offset + static_cast<std::size_t>(k)];
            if (v == 0) continue;
            char text[32];
            std::snprintf(text, sizeof text, "%.6g", v);
            return w.what + " value " + std::to_string(w.from + k + 1) + " (index " + std::to_string(w.from + k) +
                   ", past the " + std::to_string(w.from) + " " + w.declared + ") set to " + text;
        }
    return "";
}

void ElementGroup::watch_past(int position, int from, int count, std::string what, int layer, std::string declared) {
    const double* block = argument(position, layer);
    count = std::min(count, block_values_ * elements_ - from);
    if (count <= 0) return;
    watched_.push_back({static_cast<std::size_t>(block + from - blocks_.values().data()), from, count, std::move(what),
                        std::move(declared)});
}

void ElementGroup::save(Snapshot& into) const {
    into.values.assign(blocks_.values().begin(), blocks_.values().end());
    into.header.assign(header_.begin(), header_.end());
}

void ElementGroup::restore(const Snapshot& from) {
    std::copy(from.values.begin(), from.values.end(), blocks_.values().begin());
    std::copy(from.header.begin(), from.header.end(), header_.begin());
}

const double* ElementGroup::argument(const Snapshot& s, int position, int layer) const {
    return s.values.data() + (argument(position, layer) - blocks_.values().data());
}
const double* ElementGroup::field(const Snapshot& s, int n) const {
    return s.values.data() + (field(n) - blocks_.values().data());
}
const double* ElementGroup::uparam(const Snapshot& s) const {
    return s.values.data() + (uparam() - blocks_.values().data());
}

void* ElementGroup::block_for(const ArgumentRole& role) {
    if (role.role == Role::carried) return nullptr;
    return at(role.role, role.component);
}

// ---- starter readers ----

std::vector<std::string> ReaderResult::problems() const {
    std::vector<std::string> all = error_lines;
    if (!nuparam_problem.empty()) all.push_back(nuparam_problem);
    if (!outside.empty()) all.push_back(outside);
    return all;
}

std::string reader_file(const Reader& reader, const std::string& prefix, const std::string& root, int number) {
    return starter_file(prefix, root, reader.file_number ? reader.file_number : number);
}

ReaderResult call_reader(const Session& s, const Reader& reader, int number, const std::string& root,
                         const std::string& si_text, int maxuparam, ElementGroup* group) {
    ReaderResult result;
    const std::string si = reader_file(reader, "SI", root, number), so = reader_file(reader, "SO", root, number);
    if (reader.si) write_input_file(si, si_text);
    // A reader that lists nothing must not show an earlier run's listing.
    write_input_file(so, "");

    GuardedBlocks blocks;
    std::vector<double*> routine(static_cast<std::size_t>(reader.routine_arguments + 1), nullptr);
    std::vector<int> own(static_cast<std::size_t>(reader.routine_arguments + 1), -1);
    for (const Places& p : reader.call.places) {
        if (p.to != To::argument) continue;
        for (int place = p.first; place <= p.last; ++place) {
            const int k = p.start + place - p.first;
            const ArgumentRole* r = role_at(reader.roles, k);
            if (group && r && group->block_for(*r)) continue;
            // An element group's initialisation hands over arrays of the group's size.
            const int size = r && r->role == Role::uparam ? (maxuparam > 0 ? maxuparam : 1)
                             : group                     ? std::max(reader_block, group->block_values())
                                                         : reader_block;
            own[static_cast<std::size_t>(k)] =
                blocks.add(size, r ? std::string(r->name) : "argument " + std::to_string(k));
        }
    }
    blocks.allocate();
    for (int k = 1; k <= reader.routine_arguments; ++k) {
        const ArgumentRole* r = role_at(reader.roles, k);
        if (own[static_cast<std::size_t>(k)] >= 0)
            routine[static_cast<std::size_t>(k)] = blocks.block(own[static_cast<std::size_t>(k)]);
        else if (group && r)
            routine[static_cast<std::size_t>(k)] = static_cast<double*>(group->block_for(*r));
    }
    if (const ArgumentRole* r = find_role(reader, Role::maxuparam)) put_int(routine[static_cast<std::size_t>(r->position)], maxuparam);

    int selector = number, length = static_cast<int>(root.size());
    std::string root_text = root;
    const EntryPointInfo* entry = entry_point(reader.entry);
    std::vector<void*> addresses(entry->argument_count, nullptr);
    for (const Places& p : reader.call.places)
        for (int place = p.first; place <= p.last; ++place) {
            void*& a = addresses[static_cast<std::size_t>(place - 1)];
            switch (p.to) {
                case To::number: a = &selector; break;
                case To::root: a = root_text.data(); break;
                case To::root_length: a = &length; break;
                case To::argument: a = routine[static_cast<std::size_t>(p.start + place - p.first)]; break;
                default: break;
            }
        }
    {
        StdoutCapture capture;
        {
            RoutineLocale locale;
            entry->invoke(s.entry(reader.entry), addresses.data());
        }
        result.printed.trace = capture.finish();
    }
    result.printed.listing = read_file(so);
    std::string call = std::string(reader.entry) + " for " + reader.what;
    if (!reader.file_number) call.append(" ").append(std::to_string(number));
    s.stop_if_asked(call, result.printed.trace);

    auto value_of = [&](Role role) -> const double* {
        const ArgumentRole* r = find_role(reader, role);
        return r ? routine[static_cast<std::size_t>(r->position)] : nullptr;
    };
    if (const double* u = value_of(Role::uparam)) result.uparam.assign(u, u + (maxuparam > 0 ? maxuparam : 1));
    if (const double* n = value_of(Role::nuparam)) result.nuparam = get_int(n);
    if (const double* c = value_of(Role::count)) result.count = get_int(c);
    for (const Places& p : reader.call.places) {
        if (p.to != To::argument) continue;
        for (int place = p.first; place <= p.last; ++place) {
            const int k = p.start + place - p.first;
            const ArgumentRole* r = role_at(reader.roles, k);
            const double* block = routine[static_cast<std::size_t>(k)];
            ReaderResult::Value v{entry->argument_names[place - 1], r && integer_role(r->role), {}, get_int(block)};
            if (v.integer) {
                v.values.push_back(get_int(block));
            } else if (r && r->role == Role::real) {
                v.values.push_back(block[0]);
            } else {
                std::size_t n = static_cast<std::size_t>(own[static_cast<std::size_t>(k)] >= 0
                                                             ? blocks.size(own[static_cast<std::size_t>(k)])
                                                             : 1);
                while (n > 0 && block[n - 1] == 0) --n;
                v.values.assign(block, block + n);
            }
            result.values.push_back(std::move(v));
        }
    }

    const std::string slot = reader.slot ? reader.slot(number) : reader.entry;
    int line_number = 0;
    for (const std::string& line : split_lines(result.printed.listing)) {
        ++line_number;
        if (line.find("** ERROR") != std::string::npos)
            result.error_lines.push_back(slot + " listed an error in " + so + ", line " + std::to_string(line_number) +
                                         ": \"" + line + "\"");
    }
    if (find_role(reader, Role::uparam) && result.nuparam > maxuparam)
        result.nuparam_problem = slot + " set NUPARAM to " + std::to_string(result.nuparam) + ", above the " +
                                 std::to_string(maxuparam) + " values of UPARAM (MAXUPARAM)";
    std::string broken = blocks.broken_guard();
    if (broken.empty() && group) broken = group->broken_guard();
    if (!broken.empty()) result.outside = slot + " wrote outside the arrays it was handed: " + broken;

    if (reader.user_buffer) {
        StarterUserBuffer buffer{};
        args::ST_GET_USERBUF_VAR b;
        b.integer = &buffer.integer;
        b.bytes = buffer.bytes;
        s.call(b);
        std::size_t used = 500;
        while (used > 0 && buffer.bytes[used - 1] == 0) --used;
        result.buffer_integer = buffer.integer;
        result.buffer_note = "starter user buffer: integer " + std::to_string(buffer.integer) + ", " +
                             std::to_string(used) + " of 500 bytes up to the last non-zero one\n";
    }
    return result;
}

}  // namespace zelhost::mat
