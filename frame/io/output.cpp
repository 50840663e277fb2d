#include "frame/io/output.hpp"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

extern "C" {
int zeluser_stdout_pending = 0;
}

namespace zeluser::io {
namespace {

// Pipes take writes of up to this size in one piece; larger flushes are cut at line ends.
constexpr std::size_t atomic_write_size = 4096;
constexpr std::size_t held_capacity = 64 * 1024;

struct HeldOutput {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    int depth = 0;
};

thread_local HeldOutput held;

void write_fd(int fd, const char* p, std::size_t n) noexcept {
#ifdef _WIN32
    HANDLE h = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    while (n > 0) {
        DWORD done = 0;
        DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) return;
        p += done;
        n -= done;
    }
#else
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return;  // a closed or broken standard output loses the text, as a terminal would
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
#endif
}

// Writes whole lines, each piece at most atomic_write_size bytes unless one line is longer.
void write_lines(const char* p, std::size_t n) noexcept {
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
    if (held.size == 0) return;
    write_lines(held.data, held.size);
    held.size = 0;
    __atomic_fetch_sub(&zeluser_stdout_pending, 1, __ATOMIC_RELAXED);
}

bool reserve_held() noexcept {
    if (held.data) return true;
    held.data = static_cast<char*>(std::malloc(held_capacity));
    if (!held.data) return false;
    held.capacity = held_capacity;
    return true;
}

}  // namespace

void stdout_record(const char* text, std::size_t size) noexcept {
    if (!reserve_held() || size + 1 > held.capacity) {
        // No room to hold it: write what is held, then this record on its own.
        flush_held();
        write_fd(1, text, size);
        write_fd(1, "\n", 1);
        return;
    }
    if (held.size + size + 1 > held.capacity) flush_held();
    if (held.size == 0) __atomic_fetch_add(&zeluser_stdout_pending, 1, __ATOMIC_RELAXED);
    std::memcpy(held.data + held.size, text, size);
    held.data[held.size + size] = '\n';
    held.size += size + 1;
    if (held.depth == 0) flush_held();
}

void stderr_write(const char* text, std::size_t size) noexcept { write_fd(2, text, size); }

EntryScope::EntryScope() noexcept { ++held.depth; }

EntryScope::~EntryScope() {
    if (--held.depth == 0) flush_held();
}

}  // namespace zeluser::io

extern "C" void zeluser_flush_thread_output(void) noexcept { zeluser::io::flush_held(); }

extern "C" void zeluser_write_read_record(void) noexcept {
    zeluser::io::stdout_record("read", 4);
    zeluser::io::flush_held();
}
