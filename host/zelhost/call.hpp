// Calling an entry point of N by-reference arguments from an array of N addresses, the way
// a host passes its arrays: argument k is args[k-1].
#pragma once
#include <array>
#include <cstddef>
#include <utility>

namespace zelhost {

namespace detail {
template <std::size_t>
using Address = void*;

template <class Sequence>
struct ByReference;
template <std::size_t... I>
struct ByReference<std::index_sequence<I...>> {
    using type = void(Address<I>...);
};

template <class Function, std::size_t... I>
void call_with(Function* function, void* const* args, std::index_sequence<I...>) {
    function(args[I]...);
}
}  // namespace detail

// The type of an entry point of N by-reference arguments.
template <std::size_t N>
using EntryOf = typename detail::ByReference<std::make_index_sequence<N>>::type;

// Calls an entry point of N by-reference arguments: argument k is args[k-1].
template <std::size_t N>
void call_with(EntryOf<N>* function, const std::array<void*, N>& args) {
    detail::call_with(function, args.data(), std::make_index_sequence<N>{});
}

// The arguments of one call, numbered from 1 as the entry point numbers them.
template <std::size_t N>
class Arguments {
public:
    explicit Arguments(void* fill) { slots_.fill(fill); }
    void*& operator[](std::size_t position) { return slots_.at(position - 1); }
    void call(void* function) const { call_with<N>(reinterpret_cast<EntryOf<N>*>(function), slots_); }

private:
    std::array<void*, N> slots_;
};

}  // namespace zelhost
