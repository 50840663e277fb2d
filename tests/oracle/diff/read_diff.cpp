// The C++ side of the differential run of formatted reads against gfortran (run.sh):
// random files of digits, signs, blanks, commas, exponent letters, carriage returns, NUL
// characters and line ends, read by random READ statements of Fw.d, Iw, Aw (also wider
// than 256) and nX, by zeluser::FormattedRead and by ../record_in.f90.
//
//   read_diff cases N SEED                      the cases, for record_in
//   read_diff check N SEED < RECORD_IN_OUTPUT   the same cases against its output
//
// Each case runs in a child process: a bad field ends it, as it ends a READ without
// IOSTAT, and its message stands for the runtime's iostat and iomsg.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frame/io/units.hpp"
#include "zeluser/io.hpp"
#include "tests/oracle/diff/cases.hpp"
#include "tests/support/bits.hpp"

namespace {

struct Field {
    char kind;  // F, I, A, X
    int w, d;
};

struct Case {
    std::string content;
    std::vector<std::vector<Field>> reads;
    std::string line() const {
        std::string s;
        for (char c : content) {
            if (c == '\r') s += "\\r";
            else if (c == '\n') s += "\\n";
            else if (c == '\0') s += "\\0";
            else if (c == '\\') s += "\\\\";
            else s += c;
        }
        for (const auto& read : reads) {
            s += '|';
            for (std::size_t k = 0; k < read.size(); ++k) {
                const Field& f = read[k];
                if (k) s += ',';
                if (f.kind == 'X') s += std::to_string(f.w) + "X";
                else if (f.kind == 'F') s += "F" + std::to_string(f.w) + "." + std::to_string(f.d);
                else s += f.kind + std::to_string(f.w);
            }
        }
        return s;
    }
};

Case make(Rng& r) {
    Case c;
    static const char alphabet[] = "0123456789012345678901234567     ..++--,,eEdD\r\r\r\n\n\n\0xaA";
    const int n = r.below(4) == 0 ? r.range(0, 400) : r.range(0, 40);
    for (int k = 0; k < n; ++k) c.content += alphabet[r.below(int(sizeof alphabet) - 1)];
    if (r.below(3) == 0) c.content += '\n';
    for (int reads = r.range(1, 4); reads > 0; --reads) {
        std::vector<Field> read;
        const char kind = "FIA"[r.below(3)];
        for (int m = r.range(1, 3); m > 0; --m) {
            if (r.below(4) == 0) read.push_back({'X', r.range(1, 5), 0});
            int w = kind == 'A' && r.below(4) == 0 ? r.range(200, 320) : r.range(1, 12);
            read.push_back({kind, w, kind == 'F' ? r.range(0, 3) : 0});
        }
        c.reads.push_back(read);
    }
    return c;
}

// In the child: each READ's result, "=>K:...", then the fatal message if one comes.
[[noreturn]] void run(const Case& c) {
    const char* file = "read_diff.in";
    std::ofstream(file, std::ios::binary) << c.content;
    zeluser::io::open_file(30, file, zeluser::io::Access::read_only);
    for (const auto& read : c.reads) {
        std::string out = "=>";
        char kind = 'X';
        std::string values;
        {
        zeluser::FormattedRead in(30);
        for (const Field& f : read) {
            if (f.kind == 'X') {
                in.x(f.w);
                continue;
            }
            kind = f.kind;
            if (!values.empty()) values += ',';
            if (f.kind == 'F') values += zeltest::hex(zeltest::bits_of(in.f(f.w, f.d)));
            else if (f.kind == 'I') values += std::to_string(in.i(f.w));
            else values += "[" + std::string(in.a(f.w)) + "]";
        }
        }  // the end of the READ may still meet the end of the file
        out += std::string(1, kind) + ":" + values;
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    std::_Exit(0);
}

std::string ours(const Case& c) {
    int pipefd[2];
    if (pipe(pipefd) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        run(c);
    }
    close(pipefd[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The fatal message in the runtime's terms.
    const std::string head = "zeluser: I/O error on unit 30, file 'read_diff.in': ";
    std::size_t at = got.find(head);
    if (at != std::string::npos) {
        std::string reason = got.substr(at + head.size());
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        std::string code = reason == "End of file" ? "-1" : reason.rfind("Value overflowed", 0) == 0 ? "5011" : "5010";
        got = got.substr(0, at) + "=>!" + code + ":" + reason;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        got += "=>(ended with status " + std::to_string(status) + ")";
    }
    return c.line() + got;
}

}  // namespace

int main(int argc, char** argv) {
    auto run = case_run(argc, argv, 4, "read_diff cases|check N SEED");
    if (!run) return 2;
    long differ = 0, errors = 0, cr = 0;
    bool whole = each_case(*run, make, [](const Case& c) { return c.line(); }, [&](const Case& c, const std::string& got) {
        if (got.find("=>!") != std::string::npos) ++errors;
        if (c.content.find('\r') != std::string::npos) ++cr;
        std::string want = ours(c);
        if (got != want && ++differ <= 20) std::fprintf(stderr, "gfortran %s\nours     %s\n", got.c_str(), want.c_str());
    });
    if (!whole) return 1;
    if (run->mode == "check")
        std::printf("formatted reads: %ld cases (%ld with a carriage return), %ld end in an error, %ld differ\n", run->count,
                    cr, errors, differ);
    return differ == 0 ? 0 : 1;
}
