// Many engine threads printing into one standard output that is a regular file: law 29 on
// a group of 128 elements writes 652 trace lines (27 580 bytes) per call, held by the
// thread and written out when the entry point returns. Lines never mix; on Linux a
// call's output reaches the file in one write, so each call's lines stay together.
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "library_test.hpp"
#include "core/entry_args.hpp"

namespace {

constexpr int elements = 128;

// The arrays SIGEPS29 reads and writes; every other argument points to `unread`.
struct LawGroup {
    int nel = elements;
    std::array<double, 5> uparam{230769.23076923078, 69230.769230769234, 50.0, 100.0, 300.0};
    std::vector<double> rho0 = std::vector<double>(elements, 7.8e-9), rho = rho0;
    std::array<std::vector<double>, 6> deps, sigo, sign;
    std::vector<double> soundsp = std::vector<double>(elements), a52 = std::vector<double>(elements, 1.0);
    std::array<double, 16> unread{};

    LawGroup() {
        for (int c = 0; c < 6; ++c) {
            deps[c].assign(elements, 1.0e-4 * (c + 1));
            sigo[c].assign(elements, 10.0 * c);
            sign[c].assign(elements, 0.0);
        }
    }
    void call(void* sigeps) {
        int law = 29;
        zelhost::args::ENG_SIGEPS a(unread.data());
        a.law = &law;
        zelhost::point_solid_law(a, *this);
        a.call(sigeps);
    }
};

using zeltest::LibraryTest;

TEST_F(LibraryTest, ThreadsPrintingIntoOneFileKeepTheirLinesWhole) {
    void* sigeps = reinterpret_cast<void*>(entry<void()>("ENG_SIGEPS"));
    std::string one_call;
    {
        zelhost::StdoutCapture capture;
        LawGroup g;
        g.call(sigeps);
        one_call = capture.finish();
    }
    ASSERT_EQ(zelhost::split_lines(one_call).size(), 12u + 5u * elements);
    ASSERT_GT(one_call.size(), 4096u);  // more than one piece for a pipe

    constexpr int threads = 8, calls = 20;
    std::atomic<int> ready{0};
    zelhost::StdoutCapture capture;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            zelhost::Services::set_thread_index(t + 1);
            LawGroup g;
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int k = 0; k < calls; ++k) g.call(sigeps);
        });
    for (auto& th : running) th.join();
    zelhost::Services::set_thread_index(1);
    const std::string printed = capture.finish();

    std::map<std::string, int> want, got;
    for (const auto& line : zelhost::split_lines(one_call)) want[line] += threads * calls;
    for (const auto& line : zelhost::split_lines(printed)) ++got[line];
    EXPECT_EQ(got, want);
#ifndef _WIN32
    ASSERT_EQ(printed.size(), one_call.size() * threads * calls);
    for (std::size_t at = 0; at < printed.size(); at += one_call.size())
        ASSERT_EQ(printed.compare(at, one_call.size(), one_call), 0) << "the call's output at byte " << at << " is split";
#endif
}

}  // namespace
