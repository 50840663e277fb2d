#include "frame/io/output.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

extern "C" {
#ifdef _WIN32
ZeluserPendingCount zeluser_stdout_pending = {0};
#endif
void (*zeluser_stdout_flush_hook)(void) = nullptr;
}

namespace zeluser::io {

constinit thread_local HeldOutput held_output;

namespace {

// Pipes take writes of up to this size in one piece; larger flushes are cut at line ends.
constexpr std::size_t atomic_write_size = 4096;
constexpr std::size_t held_capacity = 64 * 1024;

// A standard output that fails (a full disk) is said once on standard error; the lines
// are lost, as a terminal would lose them, and the run goes on.
void report_lost_stdout(int error) noexcept {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    const std::string message = std::string("zeluser: cannot write standard output: ") + std::strerror(error) +
                                std::string(line_end);
    stderr_write(message.data(), message.size());
}

void write_fd(int fd, const char* p, std::size_t n) noexcept {
#ifdef _WIN32
    HANDLE h = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    while (n > 0) {
        DWORD done = 0;
        DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) {
            if (fd == 1) report_lost_stdout(GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO);
            return;
        }
        p += done;
        n -= done;
    }
#else
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (fd == 1) report_lost_stdout(errno);
            return;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
#endif
}

// Whether fd 1 takes a write of any size whole: a regular file does on Linux, which holds
// the file's position lock and its inode lock for the whole write, so no other thread's
// write enters it. One write instead of a piece per 4096 bytes also halves the time that
// threads printing into one file wait for each other.
bool takes_whole_writes() noexcept {
#ifdef _WIN32
    return false;
#else
    struct stat st;
    return ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

// Writes whole lines: pipes, terminals and sockets take pieces of at most
// atomic_write_size bytes whole, so there each piece is that at most, unless one line is
// longer.
void write_lines(const char* p, std::size_t n) noexcept {
    if (n > atomic_write_size && takes_whole_writes()) return write_fd(1, p, n);
    while (n > atomic_write_size) {
        std::size_t cut = atomic_write_size;
        while (cut > 0 && p[cut - 1] != '\n') --cut;
        if (cut == 0) {
            const void* end = std::memchr(p + atomic_write_size, '\n', n - atomic_write_size);
            cut = end ? static_cast<std::size_t>(static_cast<const char*>(end) - p) + 1 : n;
        }
        write_fd(1, p, cut);
        p += cut;
        n -= cut;
    }
    if (n > 0) write_fd(1, p, n);
}

void flush_held() noexcept {
    if (held_output.size == 0) return;
    write_lines(held_output.data, held_output.size);
    held_output.size = 0;
#ifdef _WIN32
    __atomic_fetch_sub(&zeluser_stdout_pending.threads, 1, __ATOMIC_RELAXED);
#endif
}

// The threads that hold a buffer, for the crash report; a thread past its size is left out.
constexpr std::size_t registry_size = 2048;
std::atomic<HeldOutput*> registry[registry_size];

void enter_registry() noexcept {
    for (auto& entry : registry) {
        HeldOutput* none = nullptr;
        if (entry.compare_exchange_strong(none, &held_output)) return;
    }
}

void leave_registry() noexcept {
    for (auto& entry : registry) {
        HeldOutput* mine = &held_output;
        if (entry.compare_exchange_strong(mine, nullptr)) return;
    }
}

// Gives a thread's buffer back when the thread ends. Kept apart from held_output, which
// stays trivially destructible for its cheap access, and touched only when a buffer is made.
struct HeldOutputRelease {
    ~HeldOutputRelease() {
        leave_registry();
        flush_held();
        std::free(held_output.data);
        held_output.data = nullptr;
        held_output.capacity = 0;
    }
};

bool reserve_held() noexcept {
    if (held_output.data) return true;
    static thread_local HeldOutputRelease release;
    (void)release;
    held_output.data = static_cast<char*>(std::malloc(held_capacity));
    if (!held_output.data) return false;
    held_output.capacity = held_capacity;
    enter_registry();
    return true;
}

}  // namespace

void stdout_record(const char* text, std::size_t size) noexcept {
    // What a routine's runtime holds for standard output was written before this line.
    if (held_output.foreign_pending != 0) zeluser_flush_thread_output();
    const std::size_t record_size = size + line_end.size();
    if (!reserve_held() || record_size > held_output.capacity) {
        // No room to hold it: write what is held, then this record on its own.
        flush_held();
        write_fd(1, text, size);
        write_fd(1, line_end.data(), line_end.size());
        return;
    }
    if (held_output.size + record_size > held_output.capacity) flush_held();
#ifdef _WIN32
    if (held_output.size == 0) __atomic_fetch_add(&zeluser_stdout_pending.threads, 1, __ATOMIC_RELAXED);
#endif
    std::memcpy(held_output.data + held_output.size, text, size);
    std::memcpy(held_output.data + held_output.size + size, line_end.data(), line_end.size());
    held_output.size += record_size;
    if (held_output.depth == 0) flush_held();
}

void stderr_write(const char* text, std::size_t size) noexcept { write_fd(2, text, size); }

// Other threads' buffers are read while their owners may still run: a crash or an exit
// leaves no time to ask them. The bytes go through a buffer of this frame, copied by a loop
// the compiler keeps, so that ThreadSanitizer sees no access to them.
#if defined(__GNUC__)
__attribute__((no_sanitize_thread))
#endif
void write_every_held_output() noexcept {
    char chunk[atomic_write_size];
    for (auto& entry : registry) {
        HeldOutput* held = entry.load(std::memory_order_acquire);
        if (!held) continue;
        const std::size_t size = held->size;
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = size - done < sizeof chunk ? size - done : sizeof chunk;
            const volatile char* from = held->data + done;
            for (std::size_t k = 0; k < n; ++k) chunk[k] = from[k];
            write_fd(1, chunk, n);
            done += n;
        }
        held->size = 0;
    }
}

void flush_held_output() noexcept { flush_held(); }

}  // namespace zeluser::io

extern "C" void zeluser_flush_thread_output(void) noexcept {
    zeluser::io::flush_held();
    if (auto hook = __atomic_load_n(&zeluser_stdout_flush_hook, __ATOMIC_RELAXED)) hook();
}

extern "C" void zeluser_write_read_record(void) noexcept {
    zeluser::io::stdout_record("read", 4);
    zeluser::io::flush_held();
}
