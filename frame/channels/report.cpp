/*
 * Prints error reports as a run of standard output records and then asks the host to stop; the
 * missing routine report only builds its option line and goes through the general one.
 */
#include "frame/channels/report.hpp"

#include <cstring>

#include "frame/channels/text.hpp"
#include "zeluser/io.hpp"
#include "zeluser/services.hpp"

namespace zeluser {

void report_error_and_stop(std::initializer_list<std::string_view> lines) noexcept {
    write_record(standard_output_unit, "** ERROR IN USER LIBRARY SDK");
    for (std::string_view line : lines) write_record(standard_output_unit, line);
    int stop_code = 2;
    host_stop_(&stop_code);
}

void report_missing_routine(const char* option_text) noexcept {
    // The option text sits in a 256-character variable; the report shows it without
    // trailing blanks.
    const std::string_view option = without_trailing_blanks(std::string_view(option_text, strnlen(option_text, 256)));
    // Holds the 10-character label plus the longest option, with no terminator: "ABC" gives a
    // 13-character view.
    char line[10 + 256];
    std::memcpy(line, " OPTION : ", 10);
    std::memcpy(line + 10, option.data(), option.size());
    report_error_and_stop({std::string_view(line, 10 + option.size()),
                           "USER INTERFACE OPTION USED, BUT NO USER INTERFACE ROUTINE IS FOUND IN SDK"});
}

}  // namespace zeluser
