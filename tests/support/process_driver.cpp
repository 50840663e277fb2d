// One host process of the many-process test: loads the library, then, round after round,
// makes the starter calls of law 29 and failure model 4 under its own root name and
// engine calls on four threads, each relaying lines through its scratch unit; in one
// round one thread's scratch unit grows past the memory limit and spills to a temporary
// file. Every value and line is checked against what this process put in; the first
// difference ends it with status 1 and a message on standard error.
//
//   process_driver LIBRARY ROOT ID ROUNDS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/calls.hpp"
#include "core/capture.hpp"
#include "core/entry_args.hpp"
#include "core/reader_calls.hpp"
#include "core/library.hpp"
#include "core/services.hpp"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    if (++failures > 20) std::exit(1);
}

std::string fixed20(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%20.6f", v);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: process_driver LIBRARY ROOT ID ROUNDS\n");
        return 2;
    }
    std::string error;
    auto library = zelhost::Library::load(argv[1], error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto& host = zelhost::Services::instance();
    host.install(*library);
    std::string root = argv[2];
    const int id = std::atoi(argv[3]), rounds = std::atoi(argv[4]);
    int root_length = static_cast<int>(root.size());
    void* lecm = library->symbol("ST_LECM");
    void* lecr = library->symbol("ST_LECR");
    void* ruser = library->symbol("ENG_RUSER");

    const std::string si29 = zelhost::starter_file("SI", root, 29), so29 = zelhost::starter_file("SO", root, 29);
    const std::string si04 = "SI" + root + "_0004.scr", so04 = "SO" + root + "_0004.scr";
    for (int r = 0; r < rounds; ++r) {
        // Law 29: E = 1000 id + r and nu = 0.01 id, both exact in the SI text.
        const double e = 1000.0 * id + r, nu = 0.01 * id;
        zelhost::write_file(si29, fixed20(e) + fixed20(nu) + "\n");
        {
            zelhost::LawReaderCall c(29, root, 10, -1.0);
            c.root_length = root_length;
            c.arguments().call(lecm);
            check(c.uparam[3] == e && c.uparam[4] == std::strtod(fixed20(nu).c_str(), nullptr) && c.nuparam == 5,
                  root + ": law 29 parameters of round " + std::to_string(r));
            const std::string listing = zelhost::read_file(so29);
            const std::string e_line = "     E . . . . . . . . . . . . . . . . . . .=  0." + std::to_string(int(e)) + "E+04\n";
            check(listing.find(e_line) != std::string::npos, root + ": SO listing of law 29, round " + std::to_string(r) + ":\n" + listing);
        }
        // Failure model 4: the maximum plastic deformation id + r / 1000.
        const double emax = id + r / 1000.0;
        zelhost::write_file(si04, fixed20(emax) + "         2         1\n");
        {
            zelhost::FailureReaderCall c(4, root, 6, -1.0);
            c.root_length = root_length;
            c.a6 = c.a9 = -1;
            c.arguments().call(lecr);
            check(c.uparam[0] == std::strtod(fixed20(emax).c_str(), nullptr) && c.uparam[1] == 2 && c.uparam[2] == 1 &&
                      c.nuparam == 3,
                  root + ": failure model 4 parameters of round " + std::to_string(r));
            const std::string listing = zelhost::read_file(so04);
            check(listing.find("SHELL TENSOR STRESS") != std::string::npos && listing.find("SOLID ELEMENT  DELETION") != std::string::npos,
                  root + ": SO listing of failure model 4, round " + std::to_string(r));
        }
        // Engine: four threads relay their lines; in round 1 thread 1 writes 17 MiB.
        host.reset();
        std::vector<std::thread> threads;
        for (int t = 1; t <= 4; ++t) {
            threads.emplace_back([&, t] {
                zelhost::Services::set_thread_index(t);
                const bool spill = r == 1 && t == 1;
                std::int32_t request[4] = {spill ? 17 * 1024 : 5, id * 1000 + r, spill ? 1024 : 0, -1};
                int type = 31;
                std::vector<double> own(64, 0.0);
                zelhost::args::ENG_RUSER a(own.data());
                a.spring_type = &type;
                a.a1 = request;
                a.call(ruser);
            });
        }
        for (auto& th : threads) th.join();
        std::vector<std::vector<std::string>> got(5);
        for (const auto& l : host.lines())
            if (l.thread_index >= 1 && l.thread_index <= 4) got[static_cast<std::size_t>(l.thread_index)].push_back(l.text);
        for (int t = 1; t <= 4; ++t) {
            const auto& lines = got[static_cast<std::size_t>(t)];
            if (r == 1 && t == 1) {
                bool ok = lines.size() == 17 * 1024 + 1 && lines.back().empty();
                for (std::size_t k = 0; ok && k + 1 < lines.size(); ++k) {
                    std::string want = std::to_string(k);
                    want = "L" + std::string(8 - want.size(), '0') + want;
                    want.resize(500, 'x');
                    ok = lines[k] == want;
                }
                check(ok, root + ": the spilled lines of thread 1");
                continue;
            }
            char unit[16];
            std::snprintf(unit, sizeof unit, "%11d", 310000 + t);
            bool ok = lines.size() == 6 && lines.back().empty();
            for (std::size_t k = 0; ok && k < 5; ++k) {
                char tail[64];
                std::snprintf(tail, sizeof tail, " TAG %11d LINE %11d", id * 1000 + r, int(k));
                ok = lines[k] == std::string(" RUSER31 UNIT ") + unit + tail;
            }
            check(ok, root + ": relayed lines of thread " + std::to_string(t) + ", round " + std::to_string(r));
        }
    }
    if (failures == 0) std::printf("ok %s\n", root.c_str());
    return failures == 0 ? 0 : 1;
}
