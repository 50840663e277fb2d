// Many engine threads at once: 32 threads with distinct thread indices call every engine
// entry point in a loop, each on element groups, records and files of its own. Before the
// threads start, every thread's iteration runs once alone, on the main thread; that run's
// results, relayed lines, standard output and stop requests are the reference. In the
// loop, every call's results must equal the reference bit for bit, and afterwards every
// thread's relayed lines must be its reference lines, in order, once per iteration; the
// standard output must hold each reference line as often as the threads printed it.
// The ThreadSanitizer build runs this test too.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library_test.hpp"
#include "core/calls.hpp"
#include "core/entry_args.hpp"

namespace {

namespace args = zelhost::args;
using zelhost::point_coordinates;
using zelhost::point_to;

constexpr int thread_count = 32;
// A few seconds in each build.
#if defined(__SANITIZE_THREAD__)
constexpr int iterations = 100;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int iterations = 200;
#elif defined(_WIN32)
// The test's own argument arrays come from the process heap, and under Wine its lock
// spins: with 32 threads on 15 cores, 1000 iterations took from 20 s to four minutes.
constexpr int iterations = 100;
#else
constexpr int iterations = 1000;
#endif
constexpr int nel = 4;                 // elements per group
constexpr int capacity = 129;          // law user variable record arrays
constexpr int ruser_lines = 3;         // lines RUSER31 writes per call, besides its empty line

// Calls that two threads must not make at once: the window's fixed units 30 and 31 and
// the one interface failure buffer. The host keeps them apart, as the engine must.
std::mutex exclusive;

using Bits = std::vector<std::uint64_t>;

void add(Bits& bits, const double* v, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t b;
        std::memcpy(&b, &v[k], sizeof b);
        bits.push_back(b);
    }
}
void add(Bits& bits, const std::vector<double>& v) { add(bits, v.data(), v.size()); }
void add(Bits& bits, std::int64_t i) { bits.push_back(static_cast<std::uint64_t>(i)); }

struct Entries {
    void* sigeps;
    void* sigepsc;
    void* flaw;
    void* flawc;
    void* suser;
    void* user_sens;
    void* ruser;
    void* userint;
    void* uintbuf;
    void* userwi;
    void* get_law;
    void* get_law_2;
    void* sigeps99;
    void* set_law;
    void* set_law_2;
    void* get_lawc;
    void* get_lawc_2;
    void* sigeps99c;
    void* set_lawc;
    void* set_lawc_2;
};

// Everything one engine thread works on; inputs are made from its index t.
struct ThreadData {
    explicit ThreadData(int index) : t(index) {}
    int t;
    std::vector<double> unread = std::vector<double>(16 * capacity, 0.0);

    // The thread's iteration: fresh inputs, every call, every result in the snapshot.
    Bits iterate(const Entries& e);
};

std::vector<double> column(int n, double start, double step) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = start + step * i;
    return v;
}

Bits ThreadData::iterate(const Entries& e) {
    Bits bits;
    void* const u = unread.data();
    std::fill(unread.begin(), unread.end(), 0.0);
    const double tt = t;

    {  // Law 29 on solids.
        int law = 29, n = nel;
        double time = 0.5, dt = 1e-3;
        std::vector<double> uparam = {0, 0, 80769.23 + tt, 121153.8, 282692.3 + tt};
        std::vector<double> rho0(nel, 7.8e-9), rho(nel, 7.8e-9 + tt * 1e-12), sound(nel, 0.0), visc(nel, 0.0);
        std::array<std::vector<double>, 6> deps, sigo, sign;
        for (int c = 0; c < 6; ++c) {
            deps[c] = column(nel, 1e-4 * (c + 1) * tt, 1e-5);
            sigo[c] = column(nel, 10.0 * c - tt, 0.5);
            sign[c] = std::vector<double>(nel, -1.0);
        }
        args::ENG_SIGEPS a(u);
        a.law = &law;
        a.nel = &n;
        a.a8 = &time;
        a.a9 = &dt;
        a.uparam = uparam.data();
        a.rho0 = rho0.data();
        a.rho = rho.data();
        point_to(ZELHOST_TENSOR(a, deps), deps);
        point_to(ZELHOST_TENSOR(a, sigo), sigo);
        point_to(ZELHOST_TENSOR(a, sign), sign);
        a.soundsp = sound.data();
        a.a52 = visc.data();
        a.call(e.sigeps);
        for (auto& s : sign) add(bits, s);
        add(bits, sound);
        add(bits, visc);
    }
    {  // Law 29 on shells: an empty slot, which reports and asks the host to stop.
        int law = 29;
        args::ENG_SIGEPSC a(u);
        a.law = &law;
        a.call(e.sigepsc);
    }
    {  // Failure model 4 on solids, mode 1: elements at and beyond the maximum fail.
        int model = 4;
        double time = 1.0;
        zelhost::FailureGroup g(nel, model, {0.05, 1.0, 1.0});
        for (int c = 0; c < 6; ++c) g.stress[c] = column(nel, tt + c, 1.0);
        g.plastic_strain = column(nel, 0.03 + 0.001 * tt, 0.01);
        g.user_variables.assign(nel, tt);
        g.activity = {1.0, 0.5, 0.09, 1.0};
        args::ENG_FLAW a(u);
        a.model = &model;
        a.time = &time;
        zelhost::point_failure_group(a, g);
        a.call(e.flaw);
        for (auto& s : g.stress) add(bits, s);
        add(bits, g.activity);
        add(bits, g.user_variables);
        add(bits, g.delete_flag);
    }
    {  // Failure model 4 on shell layers, mode 2 with three layers.
        int model = 4, n = nel, nuvar = 1, nlay = 3, column_length = 120;
        double time = 1.0;
        std::vector<double> uparam = {0.05, 2.0, 1.0};
        std::vector<int> table(120, 0), mat(nel, 1);
        table[110] = 4;
        table[113] = 1;
        std::array<std::vector<double>, 5> sig;
        for (int c = 0; c < 5; ++c) sig[c] = column(nel, tt - c, 2.0);
        std::vector<double> epsp = column(nel, 0.02 + 0.002 * tt, 0.01), uvar(nel, tt), nfail = {2.0, 0.0, 2.0, 1.0},
                            off(nel, 1.0);
        args::ENG_FLAWC a(u);
        a.model = &model;
        a.nel = &n;
        a.nuvar = &nuvar;
        a.time = &time;
        a.uparam = uparam.data();
        a.nlay = &nlay;
        a.ipm = table.data();
        a.npropmi = &column_length;
        a.mat = mat.data();
        point_to(std::array{&a.sigxx, &a.sigyy, &a.sigxy, &a.sigyz, &a.sigzx}, sig);
        a.epsp = epsp.data();
        a.uvar = uvar.data();
        a.nfail = nfail.data();
        a.off = off.data();
        a.call(e.flawc);
        for (auto& s : sig) add(bits, s);
        add(bits, nfail);
        add(bits, off);
    }
    {  // User solid element 29 on unit cubes that move with the thread's velocities.
        int type = 29, n = nel, arg2 = 0, id = t, arg5 = 0;
        double time = 0.25, dt = 1e-4;
        static constexpr double corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        std::array<std::vector<double>, 8> x, y, z, vx, vy, vz;
        for (int k = 0; k < 8; ++k) {
            x[k] = column(nel, corner[k][0] + 2.0 * tt, 3.0);
            y[k] = column(nel, corner[k][1], 0.0);
            z[k] = column(nel, corner[k][2], 0.0);
            vx[k] = column(nel, 0.01 * tt * corner[k][0], 0.001);
            vy[k] = column(nel, -0.02 * corner[k][1], 0.0);
            vz[k] = column(nel, 0.005 * tt * corner[k][2], 0.0);
        }
        std::vector<double> volume(nel, 1.0), stress(7 * nel, 0.0), density(nel, 7.8e-9);
        std::array<std::vector<double>, 52> outputs;
        for (auto& o : outputs) o.assign(nel, -2.0);
        args::ENG_SUSER a(u);
        a.type = &type;
        a.nel = &n;
        a.a2 = &arg2;
        a.id = &id;
        a.a5 = &arg5;
        a.time = &time;
        a.timestep = &dt;
        a.volume = volume.data();
        a.sig = stress.data();
        a.rho = density.data();
        point_coordinates(a, x, y, z);
        point_to(ZELHOST_NODES(a, vx), vx);
        point_to(ZELHOST_NODES(a, vy), vy);
        point_to(ZELHOST_NODES(a, vz), vz);
        point_to(zelhost::element_outputs(a), outputs);
        a.call(e.suser);
        add(bits, volume);
        add(bits, stress);
        for (auto& o : outputs) add(bits, o);
    }
    {  // A sensor type whose slot is empty: report and stop request.
        int type = 31;
        double argument = tt;
        args::ENG_USER_SENS a(u);
        a.sensor_type = &type;
        a.a1 = &argument;
        a.call(e.user_sens);
        add(bits, &argument, 1);
    }
    {  // The scratch relay: RUSER31 and USERINT9 write lines to the thread's scratch unit.
        int type = 31;
        std::int32_t request[4] = {ruser_lines, t, 0, -1};
        args::ENG_RUSER a(u);
        a.spring_type = &type;
        a.a1 = request;
        a.call(e.ruser);
        int itype = 42;
        std::int32_t tag = 1000 + t;
        args::ENG_USERINT b(u);
        b.failure_type = &itype;
        b.a1 = &tag;
        b.call(e.userint);
    }
    {  // Law user variable records, solid: copy in, law 77, copy out.
        std::array<int, 5> h = {t, 2 * t, 3, 4, 5};
        std::vector<std::vector<double>> in(46), in2(16), out(13, std::vector<double>(capacity, -3.0));
        for (int k = 0; k < 46; ++k) in[k] = column(capacity, 100.0 * k + tt, 0.25);
        std::array<int, 16> count;
        for (int k = 0; k < 16; ++k) {
            in2[k] = column(capacity, -50.0 * k - tt, 0.5);
            count[k] = k == 0 || k == 15 ? capacity : 7;
        }
        args::ENG_GET_LAW_USER_VAR g(u);
        zelhost::point_in_order(g, h, in);
        g.call(e.get_law);
        args::ENG_GET_LAW_USER_VAR_2 g2(u);
        zelhost::point_pairs(g2, in2, count);
        g2.call(e.get_law_2);
        int n = nel, law = 77;
        args::ENG_SIGEPS99 s(u);
        s.nel = &n;
        s.law = &law;
        s.call(e.sigeps99);
        args::ENG_SET_LAW_USER_VAR o(u);
        zelhost::point_in_order(o, std::array<int, 0>{}, out);
        o.call(e.set_law);
        reinterpret_cast<void (*)()>(e.set_law_2)();
        for (auto& v : out) add(bits, v);
    }
    {  // Law user variable records, shell.
        std::array<int, 5> h = {t, 7, 8, 9, 3 * t};  // H1..H4, H6
        int h5 = 11 * t;
        std::vector<std::vector<double>> in(42), in2(6), out(13, std::vector<double>(capacity, -4.0));
        for (int k = 0; k < 42; ++k) in[k] = column(capacity, 200.0 * k - tt, 0.125);
        std::array<int, 6> count;
        for (int k = 0; k < 6; ++k) {
            in2[k] = column(capacity, 30.0 * k + tt, -0.5);
            count[k] = k == 0 || k == 5 ? capacity : 9;
        }
        args::ENG_GET_LAWC_USER_VAR g(u);
        zelhost::point_in_order(g, h, in);
        g.call(e.get_lawc);
        args::ENG_GET_LAWC_USER_VAR_2 g2(u);
        zelhost::point_pairs(g2, in2, count);
        g2.h5 = &h5;
        g2.call(e.get_lawc_2);
        int law = 77;
        args::ENG_SIGEPS99C s(u);
        s.law = &law;
        s.call(e.sigeps99c);
        args::ENG_SET_LAWC_USER_VAR o(u);
        zelhost::point_in_order(o, std::array<int, 0>{}, out);
        o.call(e.set_lawc);
        std::vector<double> v37(capacity, -5.0);
        int n37 = 20;
        args::ENG_SET_LAWC_USER_VAR_2 o2(u);
        o2.a1 = v37.data();
        o2.n2 = &n37;
        o2.call(e.set_lawc_2);
        for (auto& v : out) add(bits, v);
        add(bits, v37);
    }
    {  // The interface failure buffer and the user window, one thread at a time.
        std::lock_guard<std::mutex> lock(exclusive);
        std::int32_t integer = t;
        std::array<double, 9> values;
        for (int k = 0; k < 9; ++k) values[k] = tt + 0.1 * k;
        args::ENG_GET_UINTBUF_VAR b(u);
        b.integer = &integer;
        const auto value_fields = {&b.v1, &b.v2, &b.v3, &b.v4, &b.v5, &b.v6, &b.v7, &b.v8, &b.v9};
        int k = 0;
        for (double** field : value_fields) *field = &values[k++];
        b.call(e.uintbuf);

        std::string name = "window_" + std::to_string(t) + ".inp";
        int length = static_cast<int>(name.size());
        std::array<int, 27> ints;
        for (int k = 0; k < 27; ++k) ints[k] = 100 * t + k;
        args::ENG_USERWI w;
        std::size_t place = 1;
        w.each([&](auto& field) { zelhost::point(field, &ints[place++]); });
        w.file_name = name.data();
        w.name_length = &length;
        w.call(e.userwi);
        for (int k = 3; k <= 26; ++k) add(bits, ints[k]);
    }
    return bits;
}

class StressTest : public zeltest::LibraryTest {};

TEST_F(StressTest, ThirtyTwoEngineThreadsKeepTheirResultsLinesAndRecordsApart) {
    // The samples (law 29, failure model 4, user solid 29) from the library itself; the
    // line-writing and record routines from the probe build.
    zelhost::Library& main_library = zeltest::load_library(ZELUSER_LIBRARY);
    zelhost::Library& probe = zeltest::load_library(ZELUSER_PROBE_LIBRARY);
    Entries e{};
    e.sigeps = main_library.symbol("ENG_SIGEPS");
    e.sigepsc = main_library.symbol("ENG_SIGEPSC");
    e.flaw = main_library.symbol("ENG_FLAW");
    e.flawc = main_library.symbol("ENG_FLAWC");
    e.suser = main_library.symbol("ENG_SUSER");
    e.user_sens = main_library.symbol("ENG_USER_SENS");
    e.ruser = probe.symbol("ENG_RUSER");
    e.userint = probe.symbol("ENG_USERINT");
    e.uintbuf = probe.symbol("ENG_GET_UINTBUF_VAR");
    e.userwi = probe.symbol("ENG_USERWI");
    e.get_law = probe.symbol("ENG_GET_LAW_USER_VAR");
    e.get_law_2 = probe.symbol("ENG_GET_LAW_USER_VAR_2");
    e.sigeps99 = probe.symbol("ENG_SIGEPS99");
    e.set_law = probe.symbol("ENG_SET_LAW_USER_VAR");
    e.set_law_2 = probe.symbol("ENG_SET_LAW_USER_VAR_2");
    e.get_lawc = probe.symbol("ENG_GET_LAWC_USER_VAR");
    e.get_lawc_2 = probe.symbol("ENG_GET_LAWC_USER_VAR_2");
    e.sigeps99c = probe.symbol("ENG_SIGEPS99C");
    e.set_lawc = probe.symbol("ENG_SET_LAWC_USER_VAR");
    e.set_lawc_2 = probe.symbol("ENG_SET_LAWC_USER_VAR_2");
    for (void* p : {e.sigeps, e.sigepsc, e.flaw, e.flawc, e.suser, e.user_sens, e.ruser, e.userint, e.uintbuf, e.userwi,
                    e.get_law, e.get_law_2, e.sigeps99, e.set_law, e.set_law_2, e.get_lawc, e.get_lawc_2, e.sigeps99c,
                    e.set_lawc, e.set_lawc_2})
        ASSERT_NE(p, nullptr);

    std::vector<ThreadData> data;
    for (int t = 1; t <= thread_count; ++t) {
        data.emplace_back(t);
        zelhost::write_file("window_" + std::to_string(t) + ".inp", "window of thread " + std::to_string(t) + "\n");
    }

    // The reference: each thread's iteration alone, on this thread, with its index.
    std::vector<Bits> reference(thread_count);
    std::vector<std::vector<std::string>> reference_lines(thread_count);
    std::map<std::string, long> reference_stdout;
    std::size_t stops_per_iteration = 0;
    {
        zelhost::StdoutCapture capture;
        for (auto& d : data) {
            host().reset();
            zelhost::Services::set_thread_index(d.t);
            reference[d.t - 1] = d.iterate(e);
            for (const auto& l : host().lines()) {
                ASSERT_EQ(l.thread_index, d.t);
                reference_lines[d.t - 1].push_back(l.text);
            }
            stops_per_iteration = host().stop_codes().size();
        }
        for (const auto& line : zelhost::split_lines(capture.finish())) reference_stdout[line] += iterations;
    }
    zelhost::Services::set_thread_index(1);

    // What the reference must hold, so that the comparison means something.
    const auto& lines1 = reference_lines[0];
    ASSERT_EQ(lines1.size(), std::size_t(ruser_lines + 1 + 1 + 4));  // RUSER31, USERINT9, USERWI
    EXPECT_EQ(lines1[0], " RUSER31 UNIT      310001 TAG           1 LINE           0");
    EXPECT_EQ(lines1[ruser_lines], "");
    EXPECT_EQ(lines1[ruser_lines + 1], " USERINT9 UNIT      310001 TAG        1001");
    EXPECT_EQ(lines1[ruser_lines + 2], "> window of thread 1");
    EXPECT_EQ(reference_lines[31][0], " RUSER31 UNIT      310032 TAG          32 LINE           0");
    EXPECT_EQ(stops_per_iteration, 2u);  // the empty shell law and sensor slots
    EXPECT_NE(reference_stdout.count(" BEGIN SUSER"), 0u);
    for (int t = 1; t < thread_count; ++t) EXPECT_NE(reference[t], reference[0]) << "thread " << t + 1;

    // The loop: all threads at once.
    host().reset();
    std::atomic<int> ready{0};
    std::atomic<long> mismatches{0}, calls{0};
    std::vector<std::string> first_mismatch(thread_count);
    zelhost::StdoutCapture capture;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (auto& d : data) {
        threads.emplace_back([&, &d = d] {
            zelhost::Services::set_thread_index(d.t);
            ready.fetch_add(1);
            while (ready.load() < thread_count) std::this_thread::yield();
            for (int k = 0; k < iterations; ++k) {
                if (d.iterate(e) != reference[d.t - 1]) {
                    if (mismatches.fetch_add(1) == 0 || first_mismatch[d.t - 1].empty())
                        first_mismatch[d.t - 1] = "iteration " + std::to_string(k);
                }
                calls.fetch_add(20);  // entry point calls per iteration
            }
        });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string printed = capture.finish();
    std::printf("[ stress   ] %d threads, %ld entry point calls in %.3f s: %.0f calls per second\n", thread_count,
                calls.load(), seconds, double(calls.load()) / seconds);

    EXPECT_EQ(mismatches.load(), 0);
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(first_mismatch[t], "") << "thread " << t + 1;

    // Every thread's relayed lines: its reference lines once per iteration, in order.
    std::vector<std::vector<std::string>> got(thread_count);
    for (const auto& l : host().lines()) {
        ASSERT_GE(l.thread_index, 1);
        ASSERT_LE(l.thread_index, thread_count);
        EXPECT_EQ(l.capacity, 500);
        EXPECT_EQ(l.length, int(l.text.size()));
        got[l.thread_index - 1].push_back(l.text);
    }
    for (int t = 0; t < thread_count; ++t) {
        std::vector<std::string> want;
        for (int k = 0; k < iterations; ++k)
            want.insert(want.end(), reference_lines[t].begin(), reference_lines[t].end());
        EXPECT_EQ(got[t], want) << "relayed lines of thread " << t + 1;
    }
    EXPECT_EQ(host().stop_codes(), std::vector<int>(stops_per_iteration * thread_count * iterations, 2));

    // Standard output: whole lines, each as often as the threads printed it.
    std::map<std::string, long> seen;
    for (const auto& line : zelhost::split_lines(printed)) ++seen[line];
    EXPECT_EQ(seen, reference_stdout);
}

}  // namespace
