// Test files of kind "reader": one starter reader called on SI lines, checked on its SO
// listing (whole lines, or a golden file), what it printed, the values it returned and the
// host services it called; and, whether the file asks or not, on what a reader must never
// do: list an "** ERROR" line the file does not expect, set NUPARAM above MAXUPARAM, write
// outside the arrays it was handed.
#pragma once
#include <string>
#include <vector>

#include "mat/families.hpp"
#include "mat/group.hpp"
#include "core/services.hpp"
#include "core/session.hpp"

namespace zelhost::mat {

struct CheckOutcome;

struct ReaderTest {
    const Reader* reader = nullptr;
    int number = 0;
    std::string slot;  // the slot it was asked to run in by name, or ""
    int maxuparam = 512;
    std::string si_text;
    bool has_listing = false;
    std::vector<std::string> listing;  // the SO listing, line by line
    bool has_trace = false;
    std::vector<std::string> trace;    // standard output, line by line
    struct Value {
        std::string name;      // the check's
        std::string argument;  // the entry point's name of it ("nuparam", "uparam", "a6"), or "buffer"
        std::vector<double> equals;
        double abs = 0, rel = 0;
        bool integer = false;  // an argument of no known type that the reader writes an integer into
    };
    std::vector<Value> values;
    bool has_services = false;
    std::vector<ServiceCall> services;  // services 19, 21 and 50, in order
};

// The names a value check may take for this reader: its arguments, and "buffer" (the
// starter user buffer's integer) for the user law reader.
std::vector<std::string> reader_value_names(const Reader& reader);

// Runs the reader in the current folder; `result` keeps what it did.
std::vector<CheckOutcome> run_reader_test(const Session& s, const ReaderTest& test, ReaderResult& result);

}  // namespace zelhost::mat
