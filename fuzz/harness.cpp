/*
 * Hosts the library inside a fuzzer process and checks calls that are expected to end the process.
 * init must come first: it installs the host services, moves into a temporary directory, sends
 * descriptor 1 to a file and, when given a fatal body, forks a helper. run_fatal then sends a
 * payload down a pipe; the helper forks a child to run the body on it and returns the child's
 * status and output through a second pipe. The services record their calls in one shared object
 * that reset empties.
 */
#include "harness.hpp"

#include "frame/io/edit.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "frame/link/entry_points.hpp"
#include "core/service_table.hpp"

namespace fuzzhost {
namespace {

// Filled by write_line and stop below; it accumulates across calls until reset.
Seen seen_;
std::filesystem::path workdir;
int stdout_file = -1;
// True in the helper and the children it forks. It keeps them from deleting the fuzzer's directory
// and makes exit() immediate.
bool in_child = false;
void (*fatal_body_)(std::string_view) = nullptr;
// The fuzzer's ends of the two pipes; they stay -1 when init gets no fatal body.
int request_fd = -1, reply_fd = -1;
pid_t helper_pid = -1;

int thread_index() { return 1; }
// A negative length is stored as an empty line, while lengths keeps the raw value: -3 gives "" and
// -3.
void write_line(char* line, int* length, int /*capacity*/) {
    int n = *length < 0 ? 0 : *length;
    seen_.lines.emplace_back(line, static_cast<std::size_t>(n));
    seen_.lengths.push_back(*length);
}
void stop(int* code) { seen_.stops.push_back(*code); }
// Each K makes a separate function returning its own number, so a result tells which one was
// called.
template <int K>
struct Other {
    static long long service() { return K; }
};

// pread leaves the file offset alone, so reading does not move the place where the next write
// lands. A read error ends the text just as end of file does.
std::string read_fd(int fd) {
    std::string text;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

// The name is unlinked at once; the storage lasts until the last descriptor closes, so no cleanup
// is needed.
int scratch_fd() {
    std::string name = (std::filesystem::temp_directory_path() / "zeluser-fuzz-out-XXXXXX").string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) std::abort();
    ::unlink(name.c_str());
    return fd;
}

// A pipe may deliver fewer bytes than asked, hence the loop. False means end of file or an error
// before n bytes arrived.
bool read_all(int fd, void* to, std::size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;  // the fuzzer's timer ticks
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// A failed write ends the process with status 3. This relies on init ignoring SIGPIPE; otherwise
// writing to a closed pipe would kill the process by signal first.
void write_all(int fd, const void* from, std::size_t n) {
    const auto* p = static_cast<const char*>(from);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ::_exit(3);
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}

// The helper: for every request, forks a child that runs the body, and reports back.
[[noreturn]] void helper(int requests, int replies) {
    in_child = true;
    const int out_fd = scratch_fd(), err_fd = scratch_fd();
    for (;;) {
        std::uint64_t n = 0;
        // End of file here means that the fuzzer process has closed its end, normally by ending,
        // so the helper leaves too.
        if (!read_all(requests, &n, sizeof n)) ::_exit(0);
        std::string payload(n, '\0');
        if (!read_all(requests, payload.data(), n)) ::_exit(0);
        // The same two files serve every request. Truncating does not move the offset shared with
        // earlier children, so the child also seeks to 0; without that its text would follow a run
        // of zero bytes.
        if (::ftruncate(out_fd, 0) != 0 || ::ftruncate(err_fd, 0) != 0) ::_exit(3);
        pid_t pid = ::fork();
        if (pid < 0) ::_exit(3);
        if (pid == 0) {
            ::close(requests);
            ::close(replies);
            ::dup2(out_fd, 1);
            ::dup2(err_fd, 2);
            ::lseek(1, 0, SEEK_SET);
            ::lseek(2, 0, SEEK_SET);
            ::alarm(20);  // a child that hangs dies instead of holding the fuzzer
            fatal_body_(payload);
            ::_exit(200);  // returned without exit(): never the fatal path's status
        }
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        // An exit with status 2 gives {1, 2}; a death by signal gives 0 and the signal number.
        std::int32_t head[2] = {WIFEXITED(wstatus) ? 1 : 0, WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus)};
        std::string out = read_fd(out_fd), err = read_fd(err_fd);
        std::uint64_t sizes[2] = {out.size(), err.size()};
        // Fixed-size parts go first, so run_fatal knows how much text to read. Both sides must
        // keep this order.
        write_all(replies, head, sizeof head);
        write_all(replies, sizes, sizeof sizes);
        write_all(replies, out.data(), out.size());
        write_all(replies, err.data(), err.size());
    }
}

void start_helper() {
    int to_helper[2], from_helper[2];
    if (::pipe(to_helper) != 0 || ::pipe(from_helper) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        ::close(to_helper[1]);
        ::close(from_helper[0]);
        // Does not return, so the forked copy never runs the parent's code below.
        helper(to_helper[0], from_helper[1]);
    }
    ::close(to_helper[0]);
    ::close(from_helper[1]);
    request_fd = to_helper[1];
    reply_fd = from_helper[0];
    helper_pid = pid;
}

// Runs at exit, so errors are ignored. It leaves the directory before deleting it.
void remove_workdir() {
    if (in_child || workdir.empty()) return;
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(workdir, ec);
}

}  // namespace

void init(void (*fatal_body)(std::string_view)) {
    static zelhost::ServiceTable table =
        zelhost::with_own_services(zelhost::service_table<Other>(), {&thread_index, &write_line, &stop});
    set_callback(table.data());

    std::string dir = (std::filesystem::temp_directory_path() / "zeluser-fuzz-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    workdir = dir;
    std::filesystem::current_path(workdir);
    std::atexit(remove_workdir);

    // The library's standard output (trace lines, reports) goes to a file we can read.
    std::fflush(stdout);
    stdout_file = scratch_fd();
    ::dup2(stdout_file, 1);

    ::signal(SIGPIPE, SIG_IGN);
    // Set before the fork, because the helper calls its own copy of this pointer. Forking last
    // also lets it inherit the service table, working directory and ignored SIGPIPE.
    fatal_body_ = fatal_body;
    if (fatal_body_) start_helper();
}

Seen& seen() { return seen_; }

// The list expands to one name comparison per entry point; an unknown name aborts.
void* entry_point(const char* name) {
#define ZELUSER_ENTRY(entry, list) \
    if (std::strcmp(name, #entry) == 0) return reinterpret_cast<void*>(&entry);
#include "zeluser/entry_list.def"
    std::abort();
}

void reset() { seen_ = Seen{}; }

void clear_stdout() {
    if (::ftruncate(1, 0) != 0 || ::lseek(1, 0, SEEK_SET) != 0) std::abort();
}

// Leaves the text in the file; clear_stdout is what empties it.
std::string take_stdout() { return read_fd(1); }

// Needs the helper, so init must have been given a fatal body. Requests are handled one at a time.
Outcome run_fatal(std::string_view payload) {
    std::uint64_t n = payload.size();
    write_all(request_fd, &n, sizeof n);
    write_all(request_fd, payload.data(), payload.size());
    std::int32_t head[2];
    std::uint64_t sizes[2];
    // A short reply means the helper is gone, so its wait status is collected for the message.
    if (!read_all(reply_fd, head, sizeof head) || !read_all(reply_fd, sizes, sizeof sizes)) {
        int wstatus = 0;
        while (::waitpid(helper_pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        std::fprintf(stderr, "zeluser fuzz: the helper process ended (status %#x)\n", wstatus);
        std::abort();
    }
    Outcome o;
    o.out.resize(sizes[0]);
    o.err.resize(sizes[1]);
    if (!read_all(reply_fd, o.out.data(), sizes[0]) || !read_all(reply_fd, o.err.data(), sizes[1])) std::abort();
    o.status = head[1];
    // Status 200 marks a body that returned, so {1, 200} is reported as not exited.
    o.exited = head[0] == 1 && o.status != 200;
    return o;
}

// Shows at most 512 input bytes, then aborts so that the fuzzer registers a crash.
void mismatch(const std::string& what, const std::uint8_t* data, std::size_t size) {
    std::string text = "\n==== zeluser fuzz mismatch: " + what + "\n==== input (" + std::to_string(size) + " bytes):";
    char hex[4];
    for (std::size_t k = 0; k < size && k < 512; ++k) {
        std::snprintf(hex, sizeof hex, " %02x", data[k]);
        text += hex;
    }
    text += "\n";
    ::write(2, text.data(), text.size());
    std::abort();
}

void write_file(const std::string& name, std::string_view contents) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!f) std::abort();
}

// A missing file reads as empty; use exists to tell the two apart.
std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool exists(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

void clear_directory() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(workdir, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// "a\r\nb\n\nc" gives "a", "b", "" and "c"; a final line feed adds no empty record. The views
// point into the argument, which must outlive them.
std::vector<std::string_view> records(std::string_view file) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        bool last = end == std::string_view::npos;
        if (last) end = file.size();
        std::string_view r = file.substr(start, end - start);
        if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
        out.push_back(r);
        if (last) break;
        start = end + 1;
    }
    return out;
}

// "12\r\n" leaves rest_ as "12" with cr_after_ set; without a line feed the whole text is the
// record.
FirstRecordRead::FirstRecordRead(std::string_view file) {
    std::size_t nl = file.find('\n');
    unterminated_ = nl == std::string_view::npos;
    rest_ = file.substr(0, nl);
    cr_after_ = !rest_.empty() && rest_.back() == '\r';
    if (cr_after_) rest_.remove_suffix(1);
}

std::string_view FirstRecordRead::numeric(int w) {
    std::size_t n = zeluser::edit::field_extent(rest_, w);
    bool comma = n > 0 && rest_[n - 1] == ',';
    // A comma stops the scan at the comma; otherwise the full width counts, even past the end of
    // the record.
    std::size_t reach = comma ? n : std::size_t(w);
    std::size_t cr = rest_.substr(0, reach).find('\r');
    // A carriage return within reach ends the record: "12\r34" with width 10 is cut to "12", and
    // the extent is measured again.
    if (cr != std::string_view::npos) {
        rest_ = rest_.substr(0, cr);
        at_cr_ = true;
        n = zeluser::edit::field_extent(rest_, w);
        comma = n > 0 && rest_[n - 1] == ',';
    } else if (reach > rest_.size() && cr_after_) {
        // The stripped carriage return counts only when the width goes past the text: "12" reaches
        // it with width 10 but not with width 2.
        at_cr_ = true;
    }
    std::string_view field = rest_.substr(0, n);
    // The comma is not counted, so "12," adds 2 and a lone "," adds 0.
    taken_ += comma ? n - 1 : n;
    rest_.remove_prefix(n);
    return field;
}

bool FirstRecordRead::end_of_file() const { return unterminated_ && taken_ == 0 && !at_cr_; }

// Compared with the child's stderr byte for byte, so it must follow the wording that the library's
// fail produces.
std::string fatal_message(int unit, const std::string& file, const std::string& reason) {
    return "zeluser: I/O error on unit " + std::to_string(unit) + ", file '" + file + "': " + reason + "\n";
}

void expect_si_fatal(std::string_view payload, const std::string& si_name, const std::string& reason,
                     const std::string& out, const std::uint8_t* data, std::size_t size) {
    Outcome o = run_fatal(payload);
    if (!o.exited || o.status != 2 || o.err != fatal_message(30, si_name, reason) || o.out != out)
        mismatch("expected the fatal error '" + reason + "'; the child " +
                     (o.exited ? "exited with " : "ended by signal / returned, ") + std::to_string(o.status) +
                     "\n---- stdout:\n" + o.out + "---- stderr:\n" + o.err,
                 data, size);
}

}  // namespace fuzzhost

// exit() from the library: in a child of run_fatal it ends the child with that status
// at once; in the fuzzer's own process it is the real exit, which the fuzzer reports.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    // _exit skips the atexit handlers and static destructors inherited from the fuzzer.
    if (fuzzhost::in_child) ::_exit(status);
    __real_exit(status);
}
