#include "harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace fuzzhost {
namespace {

Seen seen_;
std::filesystem::path workdir;
int stdout_file = -1;
bool in_child = false;

int thread_index() { return 1; }
void write_line(const char* line, const int* length, int /*capacity*/) {
    int n = *length < 0 ? 0 : *length;
    seen_.lines.emplace_back(line, static_cast<std::size_t>(n));
    seen_.lengths.push_back(*length);
}
void stop(const int* code) { seen_.stops.push_back(*code); }
template <int K>
long long other() { return K; }

template <std::size_t... K>
void fill(void** table, std::index_sequence<K...>) {
    ((table[K] = reinterpret_cast<void*>(&other<int(K)>)), ...);
}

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

int scratch_fd() {
    char name[] = "/tmp/zeluser-fuzz-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::unlink(name);
    return fd;
}

void remove_workdir() {
    if (in_child || workdir.empty()) return;
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(workdir, ec);
}

}  // namespace

void init() {
    static void* table[71];
    fill(table, std::make_index_sequence<71>{});
    table[28] = reinterpret_cast<void*>(&thread_index);
    table[55] = reinterpret_cast<void*>(&write_line);
    table[58] = reinterpret_cast<void*>(&stop);
    set_callback(table);

    char dir[] = "/tmp/zeluser-fuzz-dir-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    workdir = dir;
    std::filesystem::current_path(workdir);
    std::atexit(remove_workdir);

    // The library's standard output (trace lines, reports) goes to a file we can read.
    std::fflush(stdout);
    stdout_file = scratch_fd();
    ::dup2(stdout_file, 1);
}

Seen& seen() { return seen_; }

void reset() { seen_ = Seen{}; }

void clear_stdout() {
    if (::ftruncate(1, 0) != 0 || ::lseek(1, 0, SEEK_SET) != 0) std::abort();
}

std::string take_stdout() { return read_fd(1); }

Outcome run_in_child(void (*body)(const void*), const void* context) {
    static int out_fd = scratch_fd(), err_fd = scratch_fd();
    if (::ftruncate(out_fd, 0) != 0 || ::ftruncate(err_fd, 0) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        in_child = true;
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::lseek(1, 0, SEEK_SET);
        ::lseek(2, 0, SEEK_SET);
        ::alarm(20);  // a child that hangs dies instead of holding the fuzzer
        body(context);
        ::_exit(200);  // returned without exit(): never the fatal path's status
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
    }
    Outcome o;
    if (WIFEXITED(wstatus)) {
        o.status = WEXITSTATUS(wstatus);
        o.exited = o.status != 200;
    } else {
        o.status = WTERMSIG(wstatus);
    }
    o.out = read_fd(out_fd);
    o.err = read_fd(err_fd);
    return o;
}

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

std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

void clear_directory() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(workdir, ec)) std::filesystem::remove_all(entry.path(), ec);
}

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

std::string fatal_message(int unit, const std::string& file, const std::string& reason) {
    return "zeluser: I/O error on unit " + std::to_string(unit) + ", file '" + file + "': " + reason + "\n";
}

}  // namespace fuzzhost

// exit() from the library: in a child of run_in_child it ends the child with that status
// at once; in the fuzzer's own process it is the real exit, which the fuzzer reports.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (fuzzhost::in_child) ::_exit(status);
    __real_exit(status);
}
