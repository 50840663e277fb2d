// The set-up calls and the service entry points, seen through a real load of the library.
#include <cstring>

#include "library_test.hpp"
#include "core/entry_args.hpp"
#include "probe/probe.hpp"

#ifdef _WIN32
#include <io.h>
#define write _write
#else
#include <unistd.h>
#endif

namespace {

using zeltest::LibraryTest;

// Runs its tests against the probe library: a test fills a Probe, run passes it in by address, and
// the results come back in the same struct. Tests may swap host slots, so the table is put back
// after each one.
class ProbeTest : public LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_PROBE_LIBRARY; }

    void run(Probe& probe) {
        int sensor_type = 29;  // USER_SENS1 holds the probe
        user_sens(sensor_type, &probe);
    }

    // Replaces slot `slot` of the host table and hands the table to the library again.
    void install_with(int slot, void* function) {
        // A copy, so the host's own table keeps its entry and can be installed again in TearDown.
        auto table = host().table();
        table[static_cast<std::size_t>(slot)] = function;
        entry<void(void**)>("set_callback")(table.data());
    }
    void TearDown() override {
        host().install(zeltest::load_library(library_path()));
        LibraryTest::TearDown();
    }
};

TEST_F(LibraryTest, IdentityCodeIsTheBuildsAndStaysTheSame) {
    auto* userlib_id = entry<void(int*)>("userlib_id");
    int first = -1, second = -1;
    userlib_id(&first);
    userlib_id(&second);
    EXPECT_EQ(first, ZELUSER_IDENTITY_CODE);
    EXPECT_EQ(second, ZELUSER_IDENTITY_CODE);
}

TEST_F(ProbeTest, EverySlotForwardsToItsHostFunctionUnderBothNames) {
    // Every slot returns its number; the table is a temporary, so the library must have
    // kept copies of the addresses.
    {
        auto table = zelhost::Services::counting_table();
        entry<void(void**)>("set_callback")(table.data());
        // Clears the caller's table before a service is called, so a library that had kept only
        // the pointer would find null entries.
        table.fill(nullptr);
    }
    Probe probe{};
    probe.op = ProbeOp::call_every_service;
    run(probe);
    for (int k = 0; k < zeluser::service_count; ++k) {
        if (k == 67) continue;  // takes three arguments: its own test
        EXPECT_EQ(probe.results[k][0], k) << "slot " << k;
        // Slots 0 to 65 answer under both names; for a later slot the second result is -1.
        EXPECT_EQ(probe.results[k][1], k <= 65 ? k : -1) << "slot " << k;
    }
    EXPECT_EQ(host().call_count(0), 2);
    EXPECT_EQ(host().call_count(66), 1);
    EXPECT_EQ(host().call_count(70), 1);
}

// Host function for the mixed argument test: checks every argument, returns a double.
int mixed_calls = 0;
// Integers and doubles alternate, so an argument lost or shifted on the way is noticed. Eight
// integers exceed the integer argument registers of x86-64, so some travel on the stack. A
// mismatch returns -1 or -2, which fails the caller's check of double_result.
double mixed_service(int i0, double d0, long long i1, double d1, int i2, double d2, int i3, double d3, int i4,
                     int i5, int i6, int i7) {
    ++mixed_calls;
    const int got[8] = {i0, static_cast<int>(i1), i2, i3, i4, i5, i6, i7};
    const double gotd[4] = {d0, d1, d2, d3};
    for (int k = 0; k < 8; ++k)
        if (got[k] != mixed_ints[k]) return -1;
    // Compares bits, so 0.0 and -0.0 count as different, which == would not notice.
    for (int k = 0; k < 4; ++k)
        if (std::memcmp(&gotd[k], &mixed_doubles[k], sizeof(double)) != 0) return -2;
    return 0.1 + 0.2;  // a value with all 53 bits in use
}

double mixed_service_that_prints(int i0, double d0, long long i1, double d1, int i2, double d2, int i3, double d3,
                                 int i4, int i5, int i6, int i7) {
    // write bypasses the stdio buffers, so this text shows exactly when the host function ran; the
    // size minus one drops the terminating null.
    const char text[] = "HOST\n";
    (void)!write(1, text, sizeof text - 1);
    return mixed_service(i0, d0, i1, d1, i2, d2, i3, d3, i4, i5, i6, i7);
}

TEST_F(ProbeTest, MixedIntegerAndDoubleArgumentsAndADoubleResultPassUntouched) {
    mixed_calls = 0;
    for (int slot : {7, 28, 55, 66, 70}) {
        install_with(slot, reinterpret_cast<void*>(&mixed_service));
        Probe probe{};
        probe.op = ProbeOp::call_mixed_arguments;
        probe.slot = slot;
        run(probe);
        EXPECT_EQ(probe.double_result, 0.1 + 0.2) << "slot " << slot;
    }
    EXPECT_EQ(mixed_calls, 5);
}

TEST_F(ProbeTest, HeldOutputReachesStandardOutputBeforeTheHostFunctionRuns) {
    install_with(7, reinterpret_cast<void*>(&mixed_service_that_prints));
    Probe probe{};
    probe.op = ProbeOp::write_then_call;
    probe.slot = 7;
    std::strcpy(probe.text, "before the service");
    zelhost::StdoutCapture capture;
    run(probe);
    // The library's line comes first only if it was flushed before the call was forwarded; held
    // any longer, it would follow HOST.
    EXPECT_EQ(capture.finish(), " before the service\nHOST\n");
    EXPECT_EQ(probe.double_result, 0.1 + 0.2);  // the flush on the way kept every argument
}

int read_service_calls = 0;
long long read_service(int* a, int* b, int* c) {
    ++read_service_calls;
    const char text[] = "HOST 67\n";
    (void)!write(1, text, sizeof text - 1);
    // Each argument gets its own decimal place: 4, 5 and 6 give 456, while swapping the first two
    // would give 546.
    return static_cast<long long>(*a) * 100 + *b * 10 + *c;
}

TEST_F(ProbeTest, Slot67WritesReadBeforeItForwardsItsThreeArguments) {
    install_with(67, reinterpret_cast<void*>(&read_service));
    read_service_calls = 0;
    zelhost::StdoutCapture capture;
    // The second round shows that read is written before each call, not just before the first.
    for (int call = 0; call < 2; ++call) {
        Probe probe{};
        probe.op = ProbeOp::call_read_service;
        probe.ints[0] = 4;
        probe.ints[1] = 5;
        probe.ints[2] = 6;
        run(probe);
        EXPECT_EQ(probe.results[67][0], 456);
    }
    EXPECT_EQ(capture.finish(), "read\nHOST 67\nread\nHOST 67\n");
    EXPECT_EQ(read_service_calls, 2);
}

TEST_F(ProbeTest, AServiceTheHostLeftZeroIsAFatalErrorNamingTheSlot) {
    // The statement runs in a child process, so neither the exit with code 2 nor the emptied slot
    // touches this one. The anchors ^ and $ require the message to be all that standard error
    // holds.
    EXPECT_EXIT(
        {
            install_with(5, nullptr);
            Probe probe{};
            probe.op = ProbeOp::call_mixed_arguments;
            probe.slot = 5;
            run(probe);
        },
        ::testing::ExitedWithCode(2),
        "^zeluser: host service slot 5 \\(host_service_05\\) was called, but the host has installed no function "
        "in it \\(set_callback\\)\n$");
}

}  // namespace
