// Captures what the process writes to its standard output (file descriptor 1) while the
// object lives, byte for byte, for comparison with the expected text.
#pragma once
#include <string>
#include <vector>

namespace zelhost {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Stops capturing (if still capturing) and returns everything captured.
    std::string finish();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
    std::string path_;
    std::string text_;
};

// Whole files, byte for byte.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
bool file_exists(const std::string& path);

// Splits text into lines at '\n' (a final line without one counts too).
std::vector<std::string> split_lines(const std::string& text);

}  // namespace zelhost
