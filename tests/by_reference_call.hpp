// Calls an exported entry point of N by-reference arguments from an array of addresses,
// as the host calls it: argument k is args[k - 1].
#pragma once
#include <array>
#include <cstddef>
#include <utility>

namespace zeltest {

template <std::size_t, class T>
using RepeatType = T;

template <class Sequence>
struct PointerSignature;
template <std::size_t... I>
struct PointerSignature<std::index_sequence<I...>> {
    using type = void(RepeatType<I, void*>...);
};

// The type of an entry point of N by-reference arguments.
template <std::size_t N>
using PointerEntry = typename PointerSignature<std::make_index_sequence<N>>::type;

template <std::size_t N, std::size_t... I>
void call_by_reference(PointerEntry<N>* f, const std::array<void*, N>& args, std::index_sequence<I...>) {
    f(args[I]...);
}

template <std::size_t N>
void call_by_reference(PointerEntry<N>* f, const std::array<void*, N>& args) {
    call_by_reference<N>(f, args, std::make_index_sequence<N>{});
}

}  // namespace zeltest
