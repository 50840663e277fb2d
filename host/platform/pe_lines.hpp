// Source lines of the code in a PE image (a DLL or program built with -g), from the DWARF
// line tables in its file. Platform-neutral: it reads the file's bytes, never the loaded image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelhost::platform {

// "file:line" of the code at `offset` from the image's base in the PE file whose bytes are
// `image`; empty when the file carries no line for it. Any input is safe: a truncated or odd
// file gives no line.
std::string pe_source_line(std::string_view image, std::uint64_t offset);

}  // namespace zelhost::platform
