#include "frame/dispatch/crash_report.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "frame/dispatch/dispatch_scope.hpp"
#include "frame/io/output.hpp"
#include "zeluser/services.hpp"
#include "zeluser/slots.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <link.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace zeluser {

constinit thread_local ThreadCall thread_call;

namespace {

constexpr std::size_t alternate_stack_size = 64 * 1024;

// Only the first fatal event of the process is reported: a report of its own abort or of
// a second thread would only confuse it.
std::atomic<bool> reported{false};

// A line built in place, for use inside a signal handler: no allocation, no locale.
struct Line {
    char text[512];
    std::size_t size = 0;
    Line& operator<<(const char* s) noexcept {
        while (s && *s && size < sizeof text) text[size++] = *s++;
        return *this;
    }
    Line& hex(std::uintptr_t v) noexcept {
        char digits[16];
        int n = 0;
        do digits[n++] = "0123456789abcdef"[v % 16]; while ((v /= 16) != 0);
        *this << "0x";
        while (n > 0 && size < sizeof text) text[size++] = digits[--n];
        return *this;
    }
    Line& operator<<(long long v) noexcept {
        char digits[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do digits[n++] = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
        if (v < 0 && size < sizeof text) text[size++] = '-';
        while (n > 0 && size < sizeof text) text[size++] = digits[--n];
        return *this;
    }
};

// Every slot routine by address, to name the one an entry point called.
struct SlotAddress {
    const void* address;
    const char* name;
};
#define ZELUSER_SLOT_ADDRESS_(name) {reinterpret_cast<const void*>(&name), #name},
#define ZELUSER_SAMPLE(family, name) ZELUSER_SLOT_ADDRESS_(name)
#define ZELUSER_EMPTY(family, name, text) ZELUSER_SLOT_ADDRESS_(name)
#define ZELUSER_SILENT(family, name) ZELUSER_SLOT_ADDRESS_(name)
#define ZELUSER_FORWARD(family, name, target) ZELUSER_SLOT_ADDRESS_(name)
const SlotAddress slot_addresses[] = {
#include "zeluser/slot_list.def"
};
#undef ZELUSER_SAMPLE
#undef ZELUSER_EMPTY
#undef ZELUSER_SILENT
#undef ZELUSER_FORWARD
#undef ZELUSER_SLOT_ADDRESS_

// The library's own code, where a return address of the entry point's call lies.
std::uintptr_t code_begin = 0, code_end = 0;

// The slot the running entry point called, found without unwinding, so that a signal
// handler may do it: among the words of the stack between the faulting frame (`sp`) and
// the entry point's scope, the outermost one that is a return address into the library
// right after a direct call (E8 and a 32-bit displacement) of a slot routine. Null when
// there is none (another processor, or the routine was not called directly).
// It reads other frames' words, redzones included: not for AddressSanitizer to check.
#if defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
const char* called_slot(std::uintptr_t sp) noexcept {
#if defined(__x86_64__) || defined(_M_X64)
    const auto top = reinterpret_cast<std::uintptr_t>(io::held_output.outermost);
    if (code_begin == 0 || sp == 0 || top <= sp) return nullptr;
    const char* found = nullptr;
    for (std::uintptr_t at = (sp + 7) & ~std::uintptr_t{7}; at + 8 <= top; at += 8) {
        const std::uintptr_t word = *reinterpret_cast<const std::uintptr_t*>(at);
        if (word < code_begin + 5 || word > code_end) continue;
        const auto* call = reinterpret_cast<const unsigned char*>(word - 5);
        if (call[0] != 0xE8) continue;
        std::int32_t displacement;
        std::memcpy(&displacement, call + 1, sizeof displacement);
        const auto target = reinterpret_cast<const void*>(word + static_cast<std::intptr_t>(displacement));
        for (const SlotAddress& slot : slot_addresses)
            if (slot.address == target) found = slot.name;
    }
    return found;
#else
    (void)sp;
    return nullptr;
#endif
}

// "USERINT7, the user routine that ENG_USERINT calls for type 40, on thread index 3"
void describe_call(Line& line, std::uintptr_t sp) noexcept {
    if (const char* slot = called_slot(sp)) line << slot << ", ";
    const RunningCall& running = thread_call.running;
    line << "the user routine that " << running.name->entry << " calls";
    if (running.name->selector_name) line << " for " << running.name->selector_name << " " << running.selector;
    line << ", on thread index ";
    if (thread_call.thread_index >= 0)
        line << thread_call.thread_index;
    else
        line << "unknown";
}

void finish(Line& line) noexcept {
    line << io::line_end.data();
    io::stderr_write(line.text, line.size);
}

// C++ exceptions: a user routine runs inside a noexcept entry point, so an exception that
// leaves it ends in std::terminate with the routine's frames still there.
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() noexcept {
    if (thread_call.running.name && !reported.exchange(true)) {
        const char* what = "an exception that is not a std::exception";
        try {
            if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
            what = "its text is not at hand";  // terminate came from a cleanup, not the throw
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        io::write_every_held_output();
        Line line;
        line << "zeluser: a C++ exception left ";
        describe_call(line, reinterpret_cast<std::uintptr_t>(&line));
        line << ": " << what;
        finish(line);
        thread_call.running = {};
        int stop_code = 2;
        host_stop_(&stop_code);
    }
    if (previous_terminate) previous_terminate();
    std::abort();
}

void on_exit() noexcept { io::write_every_held_output(); }

#ifdef _WIN32

const char* exception_name(DWORD code) noexcept {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW: return "floating-point exception";
        default: return nullptr;
    }
}

// "zeluser: the fault is at Z:\run\libzeluser_win64.dll +0x14d7, in the source:
// x86_64-w64-mingw32-addr2line -f -e libzeluser_win64.dll -j .text 0x4d7". A module offset
// alone needs the image base of the file to reach its debug information; an offset in its
// section does not, and stays right where the loader moved the DLL.
void describe_place(const void* address) noexcept {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto rva = reinterpret_cast<std::uintptr_t>(address) - base;
    Line line;
    line << "zeluser: the fault is at " << path << " +";
    line.hex(rva);
    if (base == code_begin) {  // ours: it carries the user routines' lines
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
        const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (WORD k = 0; k < nt->FileHeader.NumberOfSections; ++k, ++section) {
            if (rva < section->VirtualAddress || rva - section->VirtualAddress >= section->Misc.VirtualSize) continue;
            char section_name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
            std::memcpy(section_name, section->Name, IMAGE_SIZEOF_SHORT_NAME);
            const char* file = path;
            for (const char* c = path; *c; ++c)
                if (*c == '\\' || *c == '/') file = c + 1;
            line << ", in the source: x86_64-w64-mingw32-addr2line -f -e " << file << " -j " << section_name << " ";
            line.hex(rva - section->VirtualAddress);
            break;
        }
    }
    finish(line);
}

// Vectored: it sees the fault first, says where it happened, and lets the search go on to
// the host's handlers.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) noexcept {
    const char* name = exception_name(info->ExceptionRecord->ExceptionCode);
    if (name && thread_call.running.name && !reported.exchange(true)) {
        io::write_every_held_output();
        Line line;
        line << "zeluser: " << name << " in ";
        describe_call(line, static_cast<std::uintptr_t>(info->ContextRecord->Rsp));
        finish(line);
        describe_place(info->ExceptionRecord->ExceptionAddress);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void* vectored_handler = nullptr;

void install_fault_handlers() noexcept {
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) vectored_handler = AddVectoredExceptionHandler(1, on_exception);
}

void remove_fault_handlers() noexcept {
    if (vectored_handler) RemoveVectoredExceptionHandler(vectored_handler);
}

#else

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_action[NSIG];

const char* signal_name(int sig) noexcept {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "SIGABRT";
    }
}

// Async-signal-safe: write() and the thread's own variables only. The host's handler, or
// the default action, comes after the report.
void on_signal(int sig, siginfo_t* info, void* context) noexcept {
    const int saved_errno = errno;
    if (thread_call.running.name && !reported.exchange(true)) {
        io::write_every_held_output();
        Line line;
        line << "zeluser: signal " << signal_name(sig) << " in ";
        std::uintptr_t sp = 0;
#if defined(__x86_64__)
        sp = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
        // A stack overflow faults in the guard page, where `sp` may lie too: start above it.
        const auto fault = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
        if (sig == SIGSEGV && fault + 65536 > sp && fault < sp + 4096) sp = std::max(sp, (fault | 4095) + 1);
#endif
        describe_call(line, sp);
        finish(line);
    }
    const struct sigaction& previous = previous_action[sig];
    errno = saved_errno;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(sig);
    } else {
        // The default action: a fault happens again on return, a raised signal is pending.
        struct sigaction default_action{};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        sigaction(sig, &default_action, nullptr);
        raise(sig);
    }
}

void install_fault_handlers() noexcept {
    for (int sig : fatal_signals) {
        struct sigaction current{};
        sigaction(sig, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_signal) continue;
        previous_action[sig] = current;
        struct sigaction ours{};
        ours.sa_sigaction = on_signal;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        sigaction(sig, &ours, nullptr);
    }
}

void remove_fault_handlers() noexcept {
    for (int sig : fatal_signals) {
        struct sigaction current{};
        sigaction(sig, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_signal)
            sigaction(sig, &previous_action[sig], nullptr);
    }
}

#endif

// A host that unloads the library gets its own handlers back: ours would point into code
// that is gone.
struct RestoreAtUnload {
    ~RestoreAtUnload() {
        remove_fault_handlers();
        if (std::get_terminate() == on_terminate) std::set_terminate(previous_terminate);
    }
} restore_at_unload;

}  // namespace

void prepare_crash_stack() noexcept {
    thread_call.stack_ready = true;
#ifndef _WIN32
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;  // the host's stays
    // Given back when the thread ends, after the thread stops using it.
    struct AlternateStack {
        void* memory = nullptr;
        ~AlternateStack() {
            if (!memory) return;
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            munmap(memory, alternate_stack_size);
        }
    };
    static thread_local AlternateStack alternate;
    void* memory = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternate_stack_size;
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, alternate_stack_size);
    else
        alternate.memory = memory;
#endif
}

// Finds the bounds of the library's code, where its entry points lie.
static void find_own_code() noexcept {
    const auto self = reinterpret_cast<std::uintptr_t>(&find_own_code);
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&find_own_code), &module))
        return;
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
    code_begin = base;
    code_end = base + nt->OptionalHeader.SizeOfImage;
    (void)self;
#else
    struct Search {
        std::uintptr_t self, begin, end;
    } search{self, 0, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& s = *static_cast<Search*>(data);
            for (int k = 0; k < info->dlpi_phnum; ++k) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[k];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
                const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr, end = begin + ph.p_memsz;
                if (s.self >= begin && s.self < end) {
                    s.begin = begin;
                    s.end = end;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    code_begin = search.begin;
    code_end = search.end;
#endif
}

void install_crash_report() noexcept {
    if (code_begin == 0) find_own_code();
    install_fault_handlers();
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        previous_terminate = std::set_terminate(on_terminate);
        std::atexit(on_exit);
    }
    if (!thread_call.stack_ready) prepare_crash_stack();
}

}  // namespace zeluser
