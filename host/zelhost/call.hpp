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

template <std::size_t... I>
void call_with(void* function, void* const* args, std::index_sequence<I...>) {
    using Function = void (*)(Address<I>...);
    reinterpret_cast<Function>(function)(args[I]...);
}
}  // namespace detail

// The arguments of one call, numbered from 1 as the entry point numbers them.
template <std::size_t N>
class Arguments {
public:
    explicit Arguments(void* fill) { slots_.fill(fill); }
    void*& operator[](std::size_t position) { return slots_.at(position - 1); }
    void call(void* function) const { detail::call_with(function, slots_.data(), std::make_index_sequence<N>{}); }

private:
    std::array<void*, N> slots_;
};

}  // namespace zelhost
