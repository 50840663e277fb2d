/*
 * Gives one set of file operations two bodies, one over the Windows C runtime and Win32, the other
 * over POSIX calls, chosen when compiled. An open call stores its descriptor through set(), and
 * the calls after it work on that descriptor until close() clears it. Reads and writes take an
 * explicit offset and loop over partial transfers, so a caller gets the full count, the end of the
 * file or an error. The open calls do not close a descriptor already held, so an object must be
 * closed before it is opened again.
 */
#include "frame/io/os_file.hpp"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zeluser::io {

// Descriptor 0 is valid and is stored as 1, which keeps it apart from the closed state. A failure
// that left errno at 0 becomes EIO, since a return of 0 would mean success.
int OsFile::set(int fd) noexcept {
    if (fd < 0) return errno ? errno : EIO;
    fd_plus_one_ = fd + 1;
    return 0;
}

#ifdef _WIN32

namespace {

// Codes without a case, 0 among them, become EIO, so a failed call never comes out as success.
int errno_of(DWORD error) noexcept {
    switch (error) {
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        default: return EIO;
    }
}

// The handle still belongs to the descriptor: closing it here would leave the descriptor dangling.
HANDLE handle_of(int fd) noexcept { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int OsFile::open_read(const char* name) noexcept {
    return set(_open(name, _O_RDONLY | _O_BINARY));
}

int OsFile::open_update(const char* name) noexcept {
    return set(_open(name, _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE));
}

int OsFile::open_temporary() noexcept {
    // msvcrt's tmpfile() puts its file in the root folder of the current drive, which a
    // user without administrator rights may not write to; the user's temporary folder is
    // the place, and the system deletes the file with its last handle, however the
    // process ends.
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    HANDLE h = INVALID_HANDLE_VALUE;
    // With 0 as its number, GetTempFileNameW picks a free name and creates the file, which
    // CreateFileW then reopens with delete-on-close.
    if (n > 0 && n <= MAX_PATH && GetTempFileNameW(folder, L"zel", 0, path) != 0) {
        h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // DeleteFileW may overwrite the last error, so the cause is kept across it for
            // errno_of below.
            DWORD error = GetLastError();
            DeleteFileW(path);
            SetLastError(error);
        }
    }
    if (h == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
    // On success the descriptor owns the handle, and _close closes both. On failure the handle is
    // still ours, and closing it also deletes the file.
    if (set(_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY)) != 0) {
        CloseHandle(h);
        return EIO;
    }
    return 0;
}

int OsFile::lock() noexcept {
    // The zeroed OVERLAPPED starts the range at offset 0, and the two MAXDWORD halves give its
    // length, so the whole file is covered. Without LOCKFILE_FAIL_IMMEDIATELY the call waits.
    OVERLAPPED whole{};
    if (!LockFileEx(handle_of(fd()), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return errno_of(GetLastError());
    return 0;
}

int OsFile::read_at(Offset at, char* data, std::size_t size, std::size_t& got) noexcept {
    got = 0;
    if (_lseeki64(fd(), at, SEEK_SET) < 0) return errno;
    while (got < size) {
        // _read returns an int, so one request is kept to 1 GiB.
        unsigned chunk = size - got > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size - got);
        int n = _read(fd(), data + got, chunk);
        if (n < 0) return errno;
        // The end of the file is no error: 8 bytes asked at offset 6 of a 10-byte file give got =
        // 4 and a return of 0.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int OsFile::write_at(Offset at, const char* data, std::size_t size) noexcept {
    if (_lseeki64(fd(), at, SEEK_SET) < 0) return errno;
    while (size > 0) {
        unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
        int n = _write(fd(), data, chunk);
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int OsFile::size(Offset& size) noexcept {
    size = _filelengthi64(fd());
    return size < 0 ? errno : 0;
}

// _chsize_s returns the error code itself, so errno is not consulted.
int OsFile::truncate(Offset size) noexcept { return _chsize_s(fd(), size); }

int OsFile::close() noexcept {
    if (!is_open()) return 0;
    int result = _close(fd()) != 0 ? errno : 0;
    fd_plus_one_ = 0;
    return result;
}

#else

int OsFile::open_read(const char* name) noexcept {
    return set(::open(name, O_RDONLY | O_CLOEXEC));
}

int OsFile::open_update(const char* name) noexcept {
    // There is no O_TRUNC, so the old contents survive the open; put_out compares new records with
    // them.
    return set(::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666));
}

int OsFile::open_temporary() noexcept {
    std::FILE* f = std::tmpfile();
    if (!f) return errno;
    // The duplicate keeps the unlinked file alive after fclose frees the stream. The error is
    // taken before fclose can change errno.
    int error = set(::dup(fileno(f)));
    std::fclose(f);
    return error;
}

int OsFile::lock() noexcept {
    // A lock of the open file description (flock), not of the process (fcntl), so closing
    // another descriptor of the same file elsewhere in the host does not drop it.
    while (::flock(fd(), LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

int OsFile::read_at(Offset at, char* data, std::size_t size, std::size_t& got) noexcept {
    got = 0;
    while (got < size) {
        // pread takes its own offset, so the descriptor's position is neither used nor moved.
        ssize_t n = ::pread(fd(), data + got, size - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int OsFile::write_at(Offset at, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t n = ::pwrite(fd(), data, size, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int OsFile::size(Offset& size) noexcept {
    struct stat st;
    if (::fstat(fd(), &st) != 0) return errno;
    size = st.st_size;
    return 0;
}

int OsFile::truncate(Offset size) noexcept {
    while (::ftruncate(fd(), static_cast<off_t>(size)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

int OsFile::close() noexcept {
    if (!is_open()) return 0;
    int result = ::close(fd()) != 0 ? errno : 0;
    // Cleared even when close fails: the number may already belong to another file, and a second
    // close must not touch it.
    fd_plus_one_ = 0;
    return result;
}

#endif

}  // namespace zeluser::io
