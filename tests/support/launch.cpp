/*
 * Splits a command line into words and starts a child process, waits for it and returns its
 * status. run first builds the child's environment from this process's own plus the launch's
 * settings, then opens the null device as standard input and the launch's two output files, and
 * only then creates the process. Windows needs the arguments joined into one quoted string and the
 * environment as one block, while POSIX takes arrays of pointers. On both, a status of -1 means
 * that no exit status was obtained.
 */
#include "launch.hpp"

#include <cstdio>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace zeltest {

// Follows shell-like quoting without any expansion: a "b c"d '' gives three words, a, b cd and an
// empty one. Quoted and bare pieces that touch join into one word, and an unclosed quote runs to
// the end of the line.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        // Set before the quotes are looked at, so that '' or "" still counts as a word though it
        // adds no characters.
        in_word = true;
        if (c == '\'') {
            const std::size_t end = line.find('\'', k + 1);
            word += line.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1);
            // Stops on the closing quote, which the loop's ++k then steps over; without one, k
            // moves to the end and the loop finishes.
            k = end == std::string::npos ? line.size() : end;
        } else if (c == '"') {
            for (++k; k < line.size() && line[k] != '"'; ++k) {
                // Within double quotes a backslash escapes only a quote or another backslash;
                // before any other character it stays in the word.
                if (line[k] == '\\' && k + 1 < line.size() && (line[k + 1] == '"' || line[k + 1] == '\\')) ++k;
                word += line[k];
            }
        } else if (c == '\\' && k + 1 < line.size()) {
            word += line[++k];
        } else {
            word += c;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

namespace {

// NAME=VALUE entries of this process's environment with the launch's settings over them.
std::vector<std::string> environment_of(const Launch& launch) {
    std::vector<std::string> entries;
#ifdef _WIN32
    char* block = GetEnvironmentStringsA();
    // The block is a run of NUL-terminated strings that ends with an empty one.
    for (const char* p = block; p && *p; p += std::strlen(p) + 1) entries.emplace_back(p);
    if (block) FreeEnvironmentStringsA(block);
    auto same_name = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry[name.size()] == '=' &&
               CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, entry.data(), static_cast<int>(name.size()),
                              name.data(), static_cast<int>(name.size())) == CSTR_EQUAL;
    };
#else
    for (char** p = environ; *p; ++p) entries.emplace_back(*p);
    auto same_name = [](const std::string& entry, const std::string& name) {
        // The '=' right after the name keeps a setting for PATH from matching an entry such as
        // PATHEXT=x.
        return entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0;
    };
#endif
    for (const auto& [name, value] : launch.environment) {
        // The inherited entry goes first, so that the child doesn't find two values for one name.
        std::erase_if(entries, [&](const std::string& e) { return same_name(e, name); });
        entries.push_back(name + "=" + value);
    }
    return entries;
}

#ifdef _WIN32
// One argument as the C runtime's command line parser takes it back.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string out = "\"";
    // Backslashes are special only before a quote, so each run is counted first. One backslash and
    // a quote become three backslashes and a quote; a run at the end is doubled, or it would
    // escape the closing quote.
    for (std::size_t k = 0;; ++k) {
        std::size_t backslashes = 0;
        for (; k < argument.size() && argument[k] == '\\'; ++k) ++backslashes;
        if (k == argument.size()) {
            out.append(2 * backslashes, '\\');
            break;
        }
        if (argument[k] == '"')
            out.append(2 * backslashes + 1, '\\');
        else
            out.append(backslashes, '\\');
        out += argument[k];
    }
    return out + "\"";
}

HANDLE inheritable_file(const std::filesystem::path& path, bool write) {
    // TRUE makes the handle inheritable, which the child needs to use it as a standard handle.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.string().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

int run(const Launch& launch) {
    const std::vector<std::string> environment = environment_of(launch);
#ifdef _WIN32
    std::string command_line = quoted(launch.program);
    for (const std::string& a : launch.arguments) command_line += " " + quoted(a);
    std::string block;
    for (const std::string& e : environment) block += e + '\0';
    block += '\0';
    HANDLE in = inheritable_file("NUL", false), out = inheritable_file(launch.out, true),
           err = inheritable_file(launch.err, true);
    int status = -1;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        const std::string directory = launch.directory.string();
        if (CreateProcessA(launch.program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, block.data(),
                           directory.c_str(), &startup, &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            // Codes above the int range come out negative: 0xC0000005 gives -1073741819.
            if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            // Said, so that a test failing with status -1 shows why the program did not start.
            std::fprintf(stderr, "launch: CreateProcess of %s in %s failed: error %lu\n", launch.program.c_str(),
                         directory.c_str(), static_cast<unsigned long>(GetLastError()));
        }
    } else {
        std::fprintf(stderr, "launch: cannot open the standard handles of %s (%s, %s): error %lu\n",
                     launch.program.c_str(), launch.out.string().c_str(), launch.err.string().c_str(),
                     static_cast<unsigned long>(GetLastError()));
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return status;
#else
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    // argv and envp hold only pointers, so launch and environment must stay unchanged until
    // execve.
    for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string directory = launch.directory.string();
    // Opened before the child's chdir, so a relative path is resolved from the caller's directory.
    // O_CLOEXEC closes these descriptors at execve, while the copies made by dup2 stay open.
    const int out = ::open(launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int status = -1;
    if (out >= 0 && err >= 0 && in >= 0) {
        const pid_t child = fork();
        if (child == 0) {
            if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0) _exit(127);
            execve(argv[0], argv.data(), envp.data());
            // Reached only if execve fails. _exit skips the exit handlers and stdio buffers copied
            // from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        int wait_status = 0;
        // An exit code of 3 returns 3, and an end by signal 9 returns 137. A failed fork leaves
        // -1.
        if (child > 0 && waitpid(child, &wait_status, 0) == child)
            status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                     : WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status)
                                                : -1;
    }
    for (int fd : {in, out, err})
        if (fd >= 0) ::close(fd);
    return status;
#endif
}

}  // namespace zeltest
