// Standard output and files as text, for comparison with the expected text.
//
// Text here ends its lines with '\n'. On Windows, where programs (the library among them)
// end text lines with CR LF, the functions below translate: writing turns each '\n' that
// has no '\r' before it into CR LF, reading turns each CR LF into '\n' and marks any
// other line end as "<no CR>\n", so a comparison still sees a wrong line end. Elsewhere
// text and bytes are the same. The *_bytes functions never translate.
#pragma once
#include <string>
#include <vector>

namespace zelhost {

// Gives standard output back and removes the capture files still open: for a process that
// ends without its exit handlers.
void remove_open_captures();

// Removes the captures still open when the process exits, after the exit handlers that are
// registered from this call on: an exit report registered later still reads what a routine
// printed into them. The first capture calls it too.
void remove_captures_at_exit();

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Stops capturing (if still capturing) and returns everything captured, as text.
    std::string finish();
    // The same, byte for byte.
    std::string finish_bytes();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
    int read_fd_ = -1;  // POSIX: the file, unlinked at once, is read back through it
    std::string path_;
    std::string text_;
};

// Standard output captured for the length of a run into one file, read back piece by
// piece: take() returns what was written since the last take(). A run of many calls
// opens one file, and a take() after a call that printed nothing costs one system call
// (the file's position), where a StdoutCapture per call costs a dozen.
class RunCapture {
public:
    RunCapture();
    ~RunCapture();
    RunCapture(const RunCapture&) = delete;
    RunCapture& operator=(const RunCapture&) = delete;

    // What was written since the last take(), as text.
    std::string take();
    // Stops capturing (standard output is the process's own again); what no take() got
    // is dropped. Called by the destructor too.
    void finish();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
    int read_fd_ = -1;
    long long taken_ = 0;
    std::string path_;
};

// Where, in the file standard output now goes to, the text that no take() of the run
// capture in progress has got begins: 0 when there is none. For a crash report, which
// shows what the call in progress printed.
long long capture_unread_offset();

// Whole files, as text. A write returns whether the whole file was written.
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& contents);
// Whole files, byte for byte.
std::string read_file_bytes(const std::string& path);
bool write_file_bytes(const std::string& path, const std::string& contents);
// Writes an input file a routine is to read (an SI file), or throws std::runtime_error
// "cannot write PATH": a routine never reads a file cut short as if it were whole.
void write_input_file(const std::string& path, const std::string& contents);
bool file_exists(const std::string& path);

// Splits text into lines at '\n' (a final line without one counts too).
std::vector<std::string> split_lines(const std::string& text);

}  // namespace zelhost
