#include "core/capture.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/platform.hpp"

namespace zelhost {
namespace {

using platform::close_descriptor;
using platform::from_platform_text;
using platform::to_platform_text;

}  // namespace

namespace {

// Capture files still open: removed at exit too, since a library call may end the process
// (a fatal I/O error) while one is open. Windows removes no file that is still open, so
// standard output goes back first, the innermost capture first.
struct OpenCapture {
    std::string path;
    int saved_fd, capture_fd, read_fd;
};
std::mutex open_captures_mutex;
std::vector<OpenCapture> open_captures;

}  // namespace

void remove_open_captures() {
    std::lock_guard<std::mutex> lock(open_captures_mutex);
    std::fflush(stdout);
    for (auto c = open_captures.rbegin(); c != open_captures.rend(); ++c) {
        platform::redirect(c->saved_fd, 1);
        close_descriptor(c->saved_fd);
        close_descriptor(c->capture_fd);
        if (c->read_fd >= 0) close_descriptor(c->read_fd);
        std::remove(c->path.c_str());
    }
    open_captures.clear();
}

void remove_captures_at_exit() {
    static const bool registered = std::atexit(remove_open_captures) == 0;
    (void)registered;
}

namespace {

void note_open_capture(const std::string& path, int saved_fd, int capture_fd, int read_fd = -1) {
    remove_captures_at_exit();
    std::lock_guard<std::mutex> lock(open_captures_mutex);
    open_captures.push_back({path, saved_fd, capture_fd, read_fd});
}

void note_closed_capture(const std::string& path) {
    std::lock_guard<std::mutex> lock(open_captures_mutex);
    std::erase_if(open_captures, [&](const OpenCapture& c) { return c.path == path; });
}

// A new empty capture file.
std::string new_capture_file() {
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    static int counter = 0;
    std::string path =
        (dir / ("zelhost-capture-" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++) + ".txt")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create capture file " + path);
    std::fclose(f);
    return path;
}

// Points standard output at the file; returns a descriptor of what it was. On failure,
// standard output is left as it was and the file removed.
int redirect_stdout(const std::string& path, int& capture_fd) {
    std::fflush(stdout);
    int saved = platform::duplicate(1);
    // As the platform's standard output is: the host's own "\n" is written as its text.
    capture_fd = platform::open_for_writing(path);
    if (saved < 0 || capture_fd < 0 || !platform::redirect(capture_fd, 1)) {
        if (saved >= 0) close_descriptor(saved);
        if (capture_fd >= 0) close_descriptor(capture_fd);
        std::remove(path.c_str());
        throw std::runtime_error("cannot redirect standard output");
    }
    return saved;
}

long long unread_offset = 0;

}  // namespace

StdoutCapture::StdoutCapture() {
    path_ = new_capture_file();
    saved_fd_ = redirect_stdout(path_, capture_fd_);
    // Unlinked while open where the platform allows it: a process killed or crashed in
    // the call leaves nothing behind.
    read_fd_ = platform::open_for_reading(path_);
    if (read_fd_ >= 0 && !platform::unlink_while_open(path_)) {
        close_descriptor(read_fd_);
        read_fd_ = -1;
    }
    // Noted either way: an exit in the middle of the call puts standard output back.
    note_open_capture(path_, saved_fd_, capture_fd_, read_fd_);
}

std::string StdoutCapture::finish() { return from_platform_text(finish_bytes()); }

std::string StdoutCapture::finish_bytes() {
    if (saved_fd_ >= 0) {
        std::fflush(stdout);
        platform::redirect(saved_fd_, 1);
        close_descriptor(saved_fd_);
        close_descriptor(capture_fd_);
        saved_fd_ = capture_fd_ = -1;
        if (read_fd_ >= 0) {
            text_.clear();
            char buffer[4096];
            for (long long at = 0, n; (n = platform::read_at(read_fd_, at, buffer, sizeof buffer)) > 0; at += n)
                text_.append(buffer, static_cast<std::size_t>(n));
            close_descriptor(read_fd_);
            read_fd_ = -1;
        } else {
            text_ = read_file_bytes(path_);
        }
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        note_closed_capture(path_);
    }
    return text_;
}

StdoutCapture::~StdoutCapture() { finish_bytes(); }

RunCapture::RunCapture() {
    path_ = new_capture_file();
    saved_fd_ = redirect_stdout(path_, capture_fd_);
    read_fd_ = platform::open_for_reading(path_);
    // Both descriptors hold the file: its name is no longer needed, and a run that ends
    // without clean-up leaves nothing behind (where the platform lets an open file go).
    if (read_fd_ >= 0) platform::unlink_while_open(path_);
    // Noted either way: an exit in the middle of the run puts standard output back.
    note_open_capture(path_, saved_fd_, capture_fd_, read_fd_);
    if (read_fd_ < 0) {
        finish();
        throw std::runtime_error("cannot read back the capture file " + path_);
    }
    unread_offset = 0;
}

std::string RunCapture::take() {
    if (saved_fd_ < 0) return "";
    std::fflush(stdout);
    long long end = platform::position(1);
    if (end <= taken_) return "";
    std::string bytes(static_cast<std::size_t>(end - taken_), '\0');
    bytes.resize(static_cast<std::size_t>(platform::read_at(read_fd_, taken_, bytes.data(), bytes.size())));
    taken_ = end;
    unread_offset = end;
    return from_platform_text(bytes);
}

void RunCapture::finish() {
    if (saved_fd_ < 0) return;
    std::fflush(stdout);
    platform::redirect(saved_fd_, 1);
    close_descriptor(saved_fd_);
    close_descriptor(capture_fd_);
    if (read_fd_ >= 0) close_descriptor(read_fd_);
    saved_fd_ = capture_fd_ = read_fd_ = -1;
    unread_offset = 0;
    std::error_code ec;
    std::filesystem::remove(path_, ec);  // on Windows: the name outlives the descriptors
    note_closed_capture(path_);
}

RunCapture::~RunCapture() { finish(); }

long long capture_unread_offset() { return unread_offset; }

std::string read_file(const std::string& path) { return from_platform_text(read_file_bytes(path)); }

bool write_file(const std::string& path, const std::string& contents) {
    return write_file_bytes(path, to_platform_text(contents));
}

void write_input_file(const std::string& path, const std::string& contents) {
    if (!write_file(path, contents))
        throw std::runtime_error("cannot write " + std::filesystem::absolute(path).string());
}

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file_bytes(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    return !out.fail();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace zelhost
