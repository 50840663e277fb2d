// Small text helpers of the library's own code.
#pragma once
#include <string_view>

namespace zeluser {

// `text` without its trailing blanks: Fortran strings come padded to their declared length.
inline std::string_view without_trailing_blanks(std::string_view text) noexcept {
    const std::size_t end = text.find_last_not_of(' ');
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

}  // namespace zeluser
