// Starting a program of the build as a user starts it, with no shell in between: the same
// on Linux and on Windows (under Wine too), where cmd.exe takes no POSIX command line.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

// The words of a command line as a POSIX shell splits it: blanks separate words, '...'
// quotes everything up to the next ', "..." quotes with \" and \\ inside, and a backslash
// outside quotes takes the next character as it is.
std::vector<std::string> split_words(const std::string& line);

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path directory;             // the working folder
    std::filesystem::path out, err;              // standard output and error go into these files
    std::vector<std::pair<std::string, std::string>> environment;  // set or replaced for the program
};

// Runs the program and waits for it: its exit status, or 128 + the signal that ended it
// (POSIX); -1 when it could not be started.
int run(const Launch& launch);

}  // namespace zeltest
