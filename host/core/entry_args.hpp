// The arguments of each exported entry point as a struct of named fields, made from the
// library's own list of entry points (zeluser/entry_list.def), so that a host fills them
// by name and the call passes them in the entry point's order:
//   zelhost::args::ENG_SIGEPS a(unread);   // every field points to `unread` first
//   a.law = &law;
//   a.nel = &n;
//   a.uparam = uparam.data();
//   a.call(session.entry(a.entry_name));   // or session.call(a)
// Field names and types are those of zeluser/arg_lists.hpp; aK stands for argument K of
// the user routine where only host and routine know its meaning.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "zeluser/arg_lists.hpp"

namespace zelhost {

namespace detail {
template <class T>
void point(T*& field, void* address) {
    field = static_cast<T*>(address);
}
// A column's first element: a container's data, or the column itself when it is a pointer.
template <class Column>
void* first_of(Column&& column) {
    if constexpr (requires { column.data(); })
        return column.data();
    else
        return column;
}
}  // namespace detail

namespace args {

#define ZELHOST_FIELD_(type, name) type name = nullptr;
#define ZELHOST_COUNT_(type, name) +1
#define ZELHOST_FILL_(type, name) detail::point(name, fill);
#define ZELHOST_VISIT_(type, name) visit(name);
#define ZELHOST_NAME_(type, name) #name,
#define ZELHOST_ARGUMENT_STRUCT_(entry, list, ...)                                              \
    struct entry {                                                                             \
        static constexpr const char* entry_name = #entry;                                      \
        static constexpr std::size_t argument_count = 0 list(ZELHOST_COUNT_, ZELHOST_COUNT_); \
        using Function = void(ZELUSER_PARAMS(list));                                           \
        /* The fields' names, in the entry point's order. */                                   \
        static constexpr const char* argument_names[] = {list(ZELHOST_NAME_, ZELHOST_NAME_) nullptr}; \
        list(ZELHOST_FIELD_, ZELHOST_FIELD_)                                                   \
        entry() = default;                                                                     \
        explicit entry([[maybe_unused]] void* fill) { list(ZELHOST_FILL_, ZELHOST_FILL_) }    \
        void call(void* function) const { reinterpret_cast<Function*>(function)(ZELUSER_NAMES(list)); } \
        /* Visits every field in the entry point's order, for helpers that treat all alike. */ \
        template <class Visit>                                                                 \
        void each([[maybe_unused]] Visit&& visit) { list(ZELHOST_VISIT_, ZELHOST_VISIT_) }   \
        __VA_ARGS__                                                                            \
    };
#define ZELUSER_ENTRY(entry, list) ZELHOST_ARGUMENT_STRUCT_(entry, list)
// The argument whose number selects the user routine slot, whatever its name.
#define ZELUSER_DISPATCH(entry, selector_name, list) \
    ZELHOST_ARGUMENT_STRUCT_(entry, list, int*& selector() { return selector_name; })
#include "zeluser/entry_list.def"
// The law routine of ENG_SIGEPS itself, for the benchmarks that call a routine directly.
ZELHOST_ARGUMENT_STRUCT_(SIGEPS, ZELUSER_ARGS_SIGEPS)
#undef ZELHOST_ARGUMENT_STRUCT_
#undef ZELHOST_FIELD_
#undef ZELHOST_COUNT_
#undef ZELHOST_FILL_
#undef ZELHOST_VISIT_
#undef ZELHOST_NAME_

}  // namespace args

// Calls an entry point with the addresses of its arguments in order: for hosts that lay
// out every entry point's arguments from one table (host/mat/families.cpp).
using Invoker = void (*)(void* function, void* const* addresses);
struct EntryPointInfo {
    const char* name;
    std::size_t argument_count;
    const char* const* argument_names;
    Invoker invoke;
};
namespace detail {
template <class Args>
void invoke(void* function, void* const* addresses) {
    Args a;
    std::size_t k = 0;
    a.each([&](auto& field) { detail::point(field, addresses[k++]); });
    a.call(function);
}
}  // namespace detail
// Every exported entry point, from the library's own list.
inline const std::vector<EntryPointInfo>& entry_points() {
    static const std::vector<EntryPointInfo> all = {
#define ZELUSER_ENTRY(entry, list) \
    {#entry, args::entry::argument_count, args::entry::argument_names, &detail::invoke<args::entry>},
#include "zeluser/entry_list.def"
    };
    return all;
}
// The entry point of that name, or null.
inline const EntryPointInfo* entry_point(const std::string& name) {
    for (const EntryPointInfo& e : entry_points())
        if (name == e.name) return &e;
    return nullptr;
}

// Points a field of any pointer type at `address`, for the helpers that go through
// every field with each().
template <class T>
void point(T*& field, void* address) {
    detail::point(field, address);
}

// The fields in the entry point's order, for tests that follow where each address goes.
template <class Args>
std::vector<const void*> addresses(Args args) {
    std::vector<const void*> all;
    args.each([&](auto& field) { all.push_back(field); });
    return all;
}

// Points the fields in order at the integers, then at the columns' data: the layout of
// the law user variable calls (header integers, then arrays).
template <class Args, class Integers, class Columns>
void point_in_order(Args& args, Integers&& integers, Columns&& columns) {
    std::size_t k = 0;
    const std::size_t n = std::size(integers);
    args.each([&](auto& field) {
        if (k < n)
            point(field, &integers[k]);
        else if (k - n < std::size(columns))
            point(field, detail::first_of(columns[k - n]));
        ++k;
    });
}

// Points the fields in order at pairs (column data, count): the counted arrays.
template <class Args, class Columns, class Counts>
void point_pairs(Args& args, Columns& columns, Counts& counts) {
    std::size_t k = 0;
    args.each([&](auto& field) {
        if (k < 2 * std::size(counts)) {
            if (k % 2)
                point(field, &counts[k / 2]);
            else
                point(field, detail::first_of(columns[k / 2]));
        }
        ++k;
    });
}

// The fields of one quantity per node of the eight-node brick (x1..x8) and per
// component of a symmetric tensor (xx yy zz xy yz zx), to be filled in a loop.
#define ZELHOST_NODES(args, name)                                                                  \
    std::array {                                                                                   \
        &(args).name##1, &(args).name##2, &(args).name##3, &(args).name##4, &(args).name##5,       \
            &(args).name##6, &(args).name##7, &(args).name##8                                      \
    }
#define ZELHOST_TENSOR(args, name)                                                                 \
    std::array {                                                                                   \
        &(args).name##xx, &(args).name##yy, &(args).name##zz, &(args).name##xy, &(args).name##yz,  \
            &(args).name##zx                                                                       \
    }

// Points each of `fields` at the data of the matching column.
template <class T, std::size_t K, class Columns>
void point_to(const std::array<T**, K>& fields, Columns& columns) {
    for (std::size_t k = 0; k < K; ++k) *fields[k] = columns[k].data();
}

// Points the node coordinates x1..x8, y1..y8, z1..z8 of a brick call at the columns.
template <class Args, class Columns>
void point_coordinates(Args& a, Columns& x, Columns& y, Columns& z) {
    point_to(ZELHOST_NODES(a, x), x);
    point_to(ZELHOST_NODES(a, y), y);
    point_to(ZELHOST_NODES(a, z), z);
}

// Points a solid law call (ENG_SIGEPS, or the law routine's own list) at a group whose
// members bear the argument names: nel, uparam, rho0, rho, deps, sigo and sign (six
// columns each), soundsp and a52.
template <class Args, class Group>
void point_solid_law(Args& a, Group& g) {
    a.nel = &g.nel;
    a.uparam = g.uparam.data();
    a.rho0 = g.rho0.data();
    a.rho = g.rho.data();
    point_to(ZELHOST_TENSOR(a, deps), g.deps);
    point_to(ZELHOST_TENSOR(a, sigo), g.sigo);
    point_to(ZELHOST_TENSOR(a, sign), g.sign);
    a.soundsp = g.soundsp.data();
    a.a52 = g.a52.data();
}

// The per-element outputs that only host and routine know: ENG_SUSER's a112..a163 and
// ST_SINIUSR's a101..a104, in order.
inline std::array<double**, 52> element_outputs(args::ENG_SUSER& a) {
    return {&a.a112, &a.a113, &a.a114, &a.a115, &a.a116, &a.a117, &a.a118, &a.a119, &a.a120, &a.a121, &a.a122, &a.a123, &a.a124, &a.a125, &a.a126, &a.a127, &a.a128, &a.a129, &a.a130, &a.a131, &a.a132, &a.a133, &a.a134, &a.a135, &a.a136, &a.a137, &a.a138, &a.a139, &a.a140, &a.a141, &a.a142, &a.a143, &a.a144, &a.a145, &a.a146, &a.a147, &a.a148, &a.a149, &a.a150, &a.a151, &a.a152, &a.a153, &a.a154, &a.a155, &a.a156, &a.a157, &a.a158, &a.a159, &a.a160, &a.a161, &a.a162, &a.a163};
}
inline std::array<double**, 4> element_outputs(args::ST_SINIUSR& a) { return {&a.a101, &a.a102, &a.a103, &a.a104}; }

}  // namespace zelhost
