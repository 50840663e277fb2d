// Unwinding through the service thunks. A thunk that finds held standard output pushes
// the argument registers and calls the flush before it jumps to the host; a debugger, a
// profiler or a crash report that stops in that flush must walk from there through the
// thunk's frame to the caller. The test takes a backtrace inside the write of the held
// output (Linux: in the SIGPIPE handler of a write to a pipe nobody reads; Windows: in
// the library's WriteFile, its import replaced) and looks for the test function that
// called the entry point. Without unwind data on the thunk the walk stops or goes astray
// at the thunk's frame.
#include <cstdint>
#include <cstring>

#include "library_test.hpp"
#include "probe/probe.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#include <unwind.h>
#endif

namespace {

using SensorEntry = void(int*, void*);

// Calls the entry point; kept a call of its own (no inlining, no tail call), so that
// its frame stands on the stack below the library's.
__attribute__((noinline)) void call_entry(SensorEntry* entry, Probe* probe) {
    int sensor_type = 29;  // USER_SENS1 holds the probe
    entry(&sensor_type, probe);
    asm volatile("" ::: "memory");
}

const void* const marker = reinterpret_cast<const void*>(&call_entry);

// What the first walk of a test saw.
struct Walk {
    int walks = 0;
    int frames = 0;
    bool reached_marker = false;
};
Walk walk;

#ifdef _WIN32

void walk_from_here() {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    CONTEXT c;
    RtlCaptureContext(&c);
    while (c.Rip != 0 && c.Rsp >= low && c.Rsp < high && walk.frames < 128 && !walk.reached_marker) {
        ++walk.frames;
        DWORD64 base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(c.Rip, &base, nullptr);
        if (!function) {  // a leaf: the return address is on top of the stack
            c.Rip = *reinterpret_cast<DWORD64*>(c.Rsp);
            c.Rsp += 8;
            continue;
        }
        if (reinterpret_cast<const void*>(base + function->BeginAddress) == marker) walk.reached_marker = true;
        void* handler_data = nullptr;
        DWORD64 frame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, function, &c, &handler_data, &frame, nullptr);
    }
}

using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFunction real_write_file = nullptr;

BOOL WINAPI walking_write_file(HANDLE h, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    if (walk.walks++ == 0) walk_from_here();
    return real_write_file(h, data, size, done, overlapped);
}

// The import address table entry of `function` from `dll` in `module`, or null.
void** import_entry(HMODULE module, const char* dll, const char* function) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG64) continue;
            auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
                return reinterpret_cast<void**>(&addresses->u1.Function);
        }
    }
    return nullptr;
}

// The library's WriteFile walks the stack before it writes, while the object lives.
class WalkInWrite {
public:
    explicit WalkInWrite(SensorEntry* entry) {
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(entry), &module);
        slot_ = module ? import_entry(module, "KERNEL32.dll", "WriteFile") : nullptr;
        if (!slot_) return;
        real_write_file = reinterpret_cast<WriteFileFunction>(*slot_);
        patch(reinterpret_cast<void*>(&walking_write_file));
    }
    ~WalkInWrite() {
        if (slot_) patch(reinterpret_cast<void*>(real_write_file));
    }
    bool ready() const { return slot_ != nullptr; }

private:
    void patch(void* to) {
        DWORD old = 0;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
        *slot_ = to;
        VirtualProtect(slot_, sizeof *slot_, old, &old);
    }
    void** slot_ = nullptr;
};

#else

_Unwind_Reason_Code walk_step(_Unwind_Context* context, void*) {
    int before_instruction = 0;
    std::uintptr_t ip = _Unwind_GetIPInfo(context, &before_instruction);
    if (ip == 0) return _URC_END_OF_STACK;
    ++walk.frames;
    // A return address belongs to the call before it.
    const void* in = reinterpret_cast<const void*>(ip - (before_instruction ? 0 : 1));
    if (_Unwind_FindEnclosingFunction(const_cast<void*>(in)) == marker) walk.reached_marker = true;
    return walk.reached_marker || walk.frames >= 128 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void on_broken_pipe(int) {
    if (walk.walks++ == 0) _Unwind_Backtrace(walk_step, nullptr);
}

// Standard output goes to a pipe whose reading end is closed, so the library's write of
// its held output raises SIGPIPE on the writing thread, in the middle of the flush path.
class WalkInWrite {
public:
    explicit WalkInWrite(SensorEntry*) {
        _Unwind_Backtrace(walk_step, nullptr);  // the unwinder's first use is not in a handler
        walk = Walk{};
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::close(fds[0]);
        saved_stdout_ = ::dup(1);
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        struct sigaction action {};
        action.sa_handler = on_broken_pipe;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, &saved_action_);
    }
    ~WalkInWrite() {
        if (saved_stdout_ < 0) return;
        ::dup2(saved_stdout_, 1);
        ::close(saved_stdout_);
        ::sigaction(SIGPIPE, &saved_action_, nullptr);
    }
    bool ready() const { return saved_stdout_ >= 0; }

private:
    int saved_stdout_ = -1;
    struct sigaction saved_action_ {};
};

#endif

// Host functions that print nothing, for the probe's two ways of calling a service.
double quiet_mixed_service(int, double, long long, double, int, double, int, double, int, int, int, int) { return 0.25; }
long long quiet_read_service(int*, int*, int*) { return 0; }

class ThunkUnwindTest : public zeltest::LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }
    void TearDown() override {
        host().install(zeltest::load_library(library_path()));
        LibraryTest::TearDown();
    }
};

TEST_F(ThunkUnwindTest, ABacktraceInTheFlushOfAThunkReachesTheEntryPointsCaller) {
    struct Case {
        const char* path;
        ProbeOp op;
        int slot;
        void* service;
    };
    const Case cases[] = {
        {"a service called with output held", ProbeOp::write_then_call, 7,
         reinterpret_cast<void*>(&quiet_mixed_service)},
        {"slot 67, which writes \"read\" first", ProbeOp::call_read_service, 67,
         reinterpret_cast<void*>(&quiet_read_service)},
    };
    auto* entry = this->entry<SensorEntry>("ENG_USER_SENS");
    for (const Case& c : cases) {
        auto table = host().table();
        table[static_cast<std::size_t>(c.slot)] = c.service;
        this->entry<void(void**)>("set_callback")(table.data());
        Probe probe{};
        probe.op = c.op;
        probe.slot = c.slot;
        std::strcpy(probe.text, "held until the service is called");
        walk = Walk{};
        {
            zelhost::StdoutCapture capture;  // what reaches standard output is not the point here
            WalkInWrite walking(entry);
            ASSERT_TRUE(walking.ready()) << c.path;
            call_entry(entry, &probe);
        }
        EXPECT_GE(walk.walks, 1) << c.path << ": the held output was not written on the way";
        EXPECT_TRUE(walk.reached_marker) << c.path << ": the walk ended after " << walk.frames << " frames";
    }
}

}  // namespace
