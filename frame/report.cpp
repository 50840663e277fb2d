#include "frame/report.hpp"

#include <cstring>
#include <string_view>

#include "zeluser/io.hpp"
#include "zeluser/services.hpp"

namespace zeluser {

void report_missing_routine(const char* option_text) noexcept {
    // The option text sits in a 256-character variable; the report shows it without
    // trailing blanks.
    std::string_view option(option_text, strnlen(option_text, 256));
    while (!option.empty() && option.back() == ' ') option.remove_suffix(1);
    char line[10 + 256];
    std::memcpy(line, " OPTION : ", 10);
    std::memcpy(line + 10, option.data(), option.size());
    write_record(standard_output_unit, "** ERROR IN USER LIBRARY SDK");
    write_record(standard_output_unit, std::string_view(line, 10 + option.size()));
    write_record(standard_output_unit, "USER INTERFACE OPTION USED, BUT NO USER INTERFACE ROUTINE IS FOUND IN SDK");
    int stop_code = 2;
    host_stop_(&stop_code);
}

}  // namespace zeluser
