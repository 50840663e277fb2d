/*
 * Redirects file descriptor 1 to a temporary file and reads the text back later, and holds the
 * file helpers that share its line end conversion. The constructor saves the old descriptor and
 * points 1 at the file; finishing reverses this and keeps the text, so it can be asked for again.
 * A list of open captures behind a mutex lets an exit handler restore the output when the process
 * ends early. Nested captures must end innermost first, since each restores the descriptor it
 * found.
 */
#include "zelhost/capture.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// Defined after the headers, so that their own declarations are not rewritten by these macros.
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelhost {
namespace {

#ifdef _WIN32
// Puts a CR before an LF that has none and leaves an existing CR LF pair alone, so converting text
// twice changes nothing more.
std::string to_platform_text(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) out += '\r';
        out += text[k];
    }
    return out;
}

// Drops a CR only when an LF follows; a lone CR stays. An LF that came without its CR gets a
// visible marker, so a comparison shows the difference instead of hiding it.
std::string from_platform_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) out += "<no CR>";
        out += text[k];
    }
    return out;
}
#else
std::string to_platform_text(std::string text) { return text; }
std::string from_platform_text(std::string text) { return text; }
#endif

}  // namespace

namespace {

// Capture files still open: removed at exit too, since a library call may end the process
// (a fatal I/O error) while one is open. Windows removes no file that is still open, so
// standard output goes back first, the innermost capture first.
struct OpenCapture {
    std::string path;
    int saved_fd, capture_fd;
};
std::mutex open_captures_mutex;
std::vector<OpenCapture> open_captures;

void remove_open_captures() {
    std::lock_guard<std::mutex> lock(open_captures_mutex);
    // Flushed while descriptor 1 still points at the capture file, so that buffered text does not
    // spill into the restored output.
    std::fflush(stdout);
    for (auto c = open_captures.rbegin(); c != open_captures.rend(); ++c) {
        dup2(c->saved_fd, 1);
        close(c->saved_fd);
        close(c->capture_fd);
        std::remove(c->path.c_str());
    }
    open_captures.clear();
}

void note_open_capture(const std::string& path, int saved_fd, int capture_fd) {
    // The static registers the handler once, at the first capture, however many follow.
    static const bool registered = std::atexit(remove_open_captures) == 0;
    (void)registered;
    std::lock_guard<std::mutex> lock(open_captures_mutex);
    open_captures.push_back({path, saved_fd, capture_fd});
}

void note_closed_capture(const std::string& path) {
    std::lock_guard<std::mutex> lock(open_captures_mutex);
    // The path can serve as the key because it holds the process id and a running counter.
    std::erase_if(open_captures, [&](const OpenCapture& c) { return c.path == path; });
}

}  // namespace

StdoutCapture::StdoutCapture() {
    // Text printed earlier must leave the buffer now, or it would end up in the capture.
    std::fflush(stdout);
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    static int counter = 0;
    path_ = (dir / ("zelhost-capture-" + std::to_string(
#ifdef _WIN32
                                               _getpid()
#else
                                               getpid()
#endif
                                               ) +
                    "-" + std::to_string(counter++) + ".txt"))
                .string();
    // Creates the file, or empties an old one; the open calls below do neither.
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create capture file " + path_);
    std::fclose(f);
    saved_fd_ = dup(1);
#ifdef _WIN32
    // In text mode, as a Windows program's standard output is: the host's own "\n" is
    // written as CR LF there too.
    capture_fd_ = _open(path_.c_str(), _O_WRONLY | _O_TEXT);
#else
    capture_fd_ = ::open(path_.c_str(), O_WRONLY);
#endif
    if (saved_fd_ < 0 || capture_fd_ < 0 || dup2(capture_fd_, 1) < 0) {
        std::remove(path_.c_str());
        throw std::runtime_error("cannot redirect standard output");
    }
    note_open_capture(path_, saved_fd_, capture_fd_);
}

std::string StdoutCapture::finish() { return from_platform_text(finish_bytes()); }

// saved_fd_ also tells whether capturing is still on: the first call sets it to -1, so a later
// call, or the destructor, leaves descriptor 1 alone and returns the stored text.
std::string StdoutCapture::finish_bytes() {
    if (saved_fd_ >= 0) {
        std::fflush(stdout);
        dup2(saved_fd_, 1);
        close(saved_fd_);
        close(capture_fd_);
        saved_fd_ = capture_fd_ = -1;
        text_ = read_file_bytes(path_);
        // The error code form does not throw when the file cannot be removed, which matters
        // because the destructor comes through here.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        note_closed_capture(path_);
    }
    return text_;
}

StdoutCapture::~StdoutCapture() { finish_bytes(); }

std::string read_file(const std::string& path) { return from_platform_text(read_file_bytes(path)); }

void write_file(const std::string& path, const std::string& contents) {
    write_file_bytes(path, to_platform_text(contents));
}

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file_bytes(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// An empty line is kept, but a final LF adds none: "a", LF, LF, "b", LF gives three lines, and
// empty text gives no lines.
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
