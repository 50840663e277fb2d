// The host's platform operations on Windows (platform.hpp).
#include "platform/platform.hpp"
#include "platform/pe_lines.hpp"

#include <windows.h>

#include <algorithm>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <float.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace zelhost::platform {

std::string to_platform_text(const std::string& text) {
    std::string out;
    // The extra sixteenth leaves room for one added CR per sixteen characters; text with shorter
    // lines still works and only makes the string grow again.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t k = 0; k < text.size(); ++k) {
        // The check looks back at the input, not at `out`, so a line end that is already CR LF
        // passes unchanged: "a\nb\r\n" becomes "a\r\nb\r\n", and converting that again changes
        // nothing.
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) out += '\r';
        out += text[k];
    }
    return out;
}

std::string from_platform_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Only a CR directly before LF is dropped; a lone CR, or one at the very end of the text,
        // is kept as data.
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
        // The look back is again at the input, so the LF of a CR LF still sees the CR skipped one
        // step earlier: "a\r\nb\n" gives "a\nb<no CR>\n".
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) out += "<no CR>";
        out += text[k];
    }
    return out;
}

int duplicate(int fd) { return _dup(fd); }
bool redirect(int from_fd, int to_fd) { return _dup2(from_fd, to_fd) >= 0; }
void close_descriptor(int fd) { _close(fd); }
int process_id() { return _getpid(); }
// Without _O_CREAT the file must already exist, otherwise the result is -1. Text mode makes the
// runtime write each '\n' as CR LF.
int open_for_writing(const std::string& path) { return _open(path.c_str(), _O_WRONLY | _O_TEXT); }
int open_for_reading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }
bool unlink_while_open(const std::string&) { return false; }
long long position(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

long long read_at(int fd, long long offset, char* buffer, std::size_t size) {
    // No pread: the descriptor is one of our own, read from one thread.
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return 0;
    std::size_t got = 0;
    // _read may return fewer bytes than asked, so the loop goes on until the buffer is full, the
    // file ends (0) or a read fails (-1); the caller then gets the count so far.
    for (int n; got < size && (n = _read(fd, buffer + got, static_cast<unsigned>(size - got))) > 0;)
        got += static_cast<std::size_t>(n);
    return static_cast<long long>(got);
}

std::string read_from(int fd, long long offset) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // The type check turns away pipes and consoles, which have no offset to read from.
    if (offset < 0 || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return "";
    // A handle of its own, with a position of its own.
    HANDLE own = ReOpenFile(handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (own == INVALID_HANDLE_VALUE) return "";
    std::string text;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (SetFilePointerEx(own, at, nullptr, FILE_BEGIN)) {
        char buffer[4096];
        // At the end of the file ReadFile succeeds with a count of 0, so both the result and `n`
        // are tested. It bypasses the runtime's text mode: CR LF pairs come back as they are in
        // the file.
        for (DWORD n; ReadFile(own, buffer, sizeof buffer, &n, nullptr) && n > 0;) text.append(buffer, n);
    }
    CloseHandle(own);
    return text;
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

// The open itself is the lock: _SH_DENYRW makes any further open of the file fail while this one
// lasts. `fd` is deliberately left open, since closing it would release the lock.
bool hold_lock(const char* name) {
    int fd = -1;
    return _sopen_s(&fd, name, _O_CREAT | _O_RDWR, _SH_DENYRW, _S_IREAD | _S_IWRITE) == 0;
}

std::string quote_argument(const std::string& text) { return "\"" + text + "\""; }

namespace {

// One argument as the C runtime's start-up code splits a command line: in quotes when it
// holds a blank or a quote, a quote escaped, and the backslashes before a quote (or before
// the closing one) doubled.
std::string command_line_argument(const std::string& text) {
    // An empty argument must still be quoted, or it would vanish from the command line.
    // Backslashes alone need no quotes: C:\dir is returned unchanged.
    if (!text.empty() && text.find_first_of(" \t\n\v\"") == std::string::npos) return text;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are held back until the next
        // character is known. For a\"b the one pending backslash becomes 2 * 1 + 1 = 3, giving
        // "a\\\"b"; before any other character the count is unchanged.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

}  // namespace

// CreateProcess itself, not cmd.exe: cmd would expand %NAME% and read & | < > in what the
// user named (a file, a folder).
int run_program(const std::vector<std::string>& arguments, const std::string& output) {
    std::string line;
    for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + command_line_argument(a);
    // TRUE makes the output handle inheritable; together with the TRUE passed to CreateProcessA it
    // lets the child write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Here there is no file to hold a message, so 127 is all the caller learns.
    if (out == INVALID_HANDLE_VALUE) return 127;
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Output and error share one handle and so one file position: the two streams follow each
    // other in the file instead of overwriting one another.
    start.hStdOutput = out;
    start.hStdError = out;
    PROCESS_INFORMATION child{};
    // CreateProcessA takes the command line as a writable, null-terminated buffer, hence the copy.
    // With no separate application name given, the first argument on that line names the program.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child)) {
        const std::string why = "zelhost: cannot start " + (arguments.empty() ? std::string() : arguments[0]) +
                                " (Windows error " + std::to_string(GetLastError()) + ")\r\n";
        DWORD written = 0;
        WriteFile(out, why.data(), static_cast<DWORD>(why.size()), &written, nullptr);
        CloseHandle(out);
        return 127;
    }
    CloseHandle(out);
    CloseHandle(child.hThread);
    // The wait must come before the exit code is read: for a process still running,
    // GetExitCodeProcess gives STILL_ACTIVE (259) instead of a result.
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    // The code is passed on as a signed number, so a child ended by an access violation
    // (0xC0000005) returns -1073741819.
    return static_cast<int>(code);
}

bool interrupted(int) { return false; }

namespace {

// The exit status a routine of a watched library gave, or -1.
volatile int watched_status = -1;
using ExitFunction = void(__cdecl*)(int);
// The functions the import slots held before patching. patch_imports stores each one before it
// redirects a slot, so a watcher is not reached while its pointer is null.
ExitFunction real_exit = nullptr, real_underscore_exit = nullptr;

// The status is stored before the real exit is called, because exit runs the atexit handlers and
// exit_with_watched_status reads it there. The _Exit after it keeps the noreturn promise should
// the real function come back.
[[noreturn]] void __cdecl exit_watched(int status) {
    watched_status = status;
    real_exit(status);
    std::_Exit(status);
}

[[noreturn]] void __cdecl underscore_exit_watched(int status) {
    watched_status = status;
    real_underscore_exit(status);
    std::_Exit(status);
}

// Points the library's import of `exit` and `_exit` (the C runtime's, which the Fortran
// runtime linked into it calls for STOP and its errors too) at the watchers above.
void patch_imports(HMODULE module) {
    // A module handle is the address the image is loaded at, and the offsets in its headers are
    // relative to it. The handle must belong to a library that loaded, since the header is read at
    // once.
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        // The loader overwrites the FirstThunk table with function addresses, while
        // OriginalFirstThunk keeps the names. Entry k of one belongs to entry k of the other, so
        // the two pointers must advance together, also past skipped entries.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<const char*>(
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            ExitFunction* real = std::strcmp(name, "exit") == 0    ? &real_exit
                                 : std::strcmp(name, "_exit") == 0 ? &real_underscore_exit
                                                                   : nullptr;
            if (!real) continue;
            auto watcher = real == &real_exit ? &exit_watched : &underscore_exit_watched;
            // Watching the same library a second time finds the slot already redirected and leaves
            // it alone.
            if (reinterpret_cast<ULONG_PTR>(watcher) == slots->u1.Function) continue;
            if (!*real) *real = reinterpret_cast<ExitFunction>(slots->u1.Function);
            DWORD was;
            // The import table may be read-only once the library is loaded, so the slot is made
            // writable for the one store and then gets its former protection back. If that is
            // refused, the slot keeps the real function and its calls go unwatched.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) continue;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(watcher);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
        }
    }
}

void (*exit_report)(int) = nullptr;
void (*crash_report)(const char*) = nullptr;

// An atexit handler receives no status, so the one a watcher stored is used; it is still -1 when
// the process ends without passing through a watcher.
void exit_with_watched_status() { exit_report(watched_status); }

// A vectored handler runs before any frame-based one, so these faults are reported even where the
// faulting code has a handler of its own. Other exception codes go on to the usual handlers.
LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
    const char* what = nullptr;
    switch (info->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION: what = "access violation"; break;
        case EXCEPTION_IN_PAGE_ERROR: what = "in-page error"; break;
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        // Integer division by zero shares the floating-point text, as SIGFPE covers both on POSIX.
        case EXCEPTION_INT_DIVIDE_BY_ZERO: what = "floating-point exception"; break;
        case EXCEPTION_ILLEGAL_INSTRUCTION: what = "illegal instruction"; break;
        default: return EXCEPTION_CONTINUE_SEARCH;
    }
    crash_report(what);
    return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) { crash_report("abort"); }

}  // namespace

void* load_library(const std::string& path, std::string& error) {
    // The Fortran runtime puts standard input, output and error into binary mode when it
    // loads; the host's own text stays CR LF text, as a Windows program's is.
    int modes[3];
    for (int fd = 0; fd < 3; ++fd) {
        // _setmode returns the previous mode, and setting a mode is how it is learned; the next
        // line puts it back at once. -1 marks a descriptor that has no mode to restore, and the
        // loop after the load skips it.
        modes[fd] = _setmode(fd, _O_TEXT);
        if (modes[fd] != -1) _setmode(fd, modes[fd]);
    }
    HMODULE handle = LoadLibraryA(path.c_str());
    for (int fd = 0; fd < 3; ++fd)
        if (modes[fd] != -1) _setmode(fd, modes[fd]);
    if (!handle) error = "cannot load " + path + ": error " + std::to_string(GetLastError());
    return handle;
}

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void watch_exit(void* library) { patch_imports(static_cast<HMODULE>(library)); }

void on_process_exit(void (*report)(int status)) {
    exit_report = report;
    std::atexit(exit_with_watched_status);
}

void on_crash(void (*report)(const char* what)) {
    crash_report = report;
    // The 1 puts the handler at the front of the list. `crash_report` is set first because both
    // handlers call through it.
    AddVectoredExceptionHandler(1, on_exception);
    std::signal(SIGABRT, on_abort);
}

// The handler runs on the faulting thread's own stack.
void prepare_thread_for_crash_report() {}

namespace {

// A module's file, read once per backtrace: its line tables are not mapped with the image.
std::string module_file(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string bytes;
    LARGE_INTEGER size;
    // Empty files and those of 2 GiB (2147483648 bytes) or more give "", which also keeps the read
    // size within a DWORD.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (LONGLONG(1) << 31)) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        std::size_t got = 0;
        for (DWORD n; got < bytes.size() &&
                      ReadFile(file, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr) && n > 0;)
            got += n;
        // After a short read the string is cut to the bytes that arrived, so no zero padding is
        // taken for file content.
        bytes.resize(got);
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace

std::string backtrace_text() {
    void* frames[48];
    USHORT n = CaptureStackBackTrace(3, 48, frames, nullptr);
    std::ostringstream out;
    // One entry per module met, so several frames in one DLL cost a single file read. A file that
    // could not be read is kept as "" and is not tried again.
    std::vector<std::pair<HMODULE, std::string>> files;
    for (USHORT k = 0; k < n; ++k) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        // UNCHANGED_REFCOUNT takes no reference on the module, so there is nothing to free. For an
        // address outside any module `module` stays null, the name stays "?" and the offset
        // printed is the whole address.
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[k]), &module))
            GetModuleFileNameA(module, name, sizeof name);
        const auto offset = static_cast<std::uint64_t>(reinterpret_cast<char*>(frames[k]) - reinterpret_cast<char*>(module));
        // For a module at 0x7ff612340000, a frame at 0x7ff612341234 prints +0x1234. The stream is
        // set back to decimal for the next frame's number.
        out << "#" << k << " " << frames[k] << " in " << name << " +0x" << std::hex << offset << std::dec << "\n";
        if (!module) continue;
        auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == module; });
        if (file == files.end()) file = files.insert(files.end(), {module, module_file(name)});
        std::string line = pe_source_line(file->second, offset);
        if (!line.empty()) out << "    at " << line << "\n";
    }
    return out.str();
}

void write_error_text(const std::string& text) {
    // Text already buffered is flushed before the switch, so it goes out in the mode it was
    // written under. `text` should end its lines with a bare '\n', as text mode adds the CR.
    std::fflush(stderr);
    _setmode(_fileno(stderr), _O_TEXT);  // a Fortran runtime may have left it binary
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void trap_floating_point(bool on) {
    unsigned int ignored;
    // A set bit masks an exception, so trapping means clearing its bit; underflow, inexact and
    // denormal stay masked. The last argument limits the change to the exception bits, leaving
    // rounding and precision as they were.
    _controlfp_s(&ignored, on ? _MCW_EM & ~(_EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW) : _MCW_EM, _MCW_EM);
}

}  // namespace zelhost::platform
