// The engine's data of one element group of a routine family, as the host keeps it: a
// block for every argument of the family's routine (and every field of a law user
// variable record), kept from call to call, each between guard zones that show a write
// outside it; and the starter readers' calls, laid out the same way. Both are built from
// the tables of families.hpp.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mat/families.hpp"
#include "core/calls.hpp"
#include "core/entry_args.hpp"
#include "core/session.hpp"

namespace zelhost::mat {

// Blocks of doubles, each between guard zones, in one array.
class GuardedBlocks {
public:
    static constexpr int guard = 8;  // values of every guard zone
    // Adds a block of `values` doubles, zeroed; returns its index.
    int add(int values, std::string name);
    void allocate();  // after the last add()
    double* block(int index) { return values_.data() + offsets_[static_cast<std::size_t>(index)]; }
    const double* block(int index) const { return values_.data() + offsets_[static_cast<std::size_t>(index)]; }
    int size(int index) const { return sizes_[static_cast<std::size_t>(index)]; }
    // The first write outside a block, described ("UPARAM value 513, 1 past the 512 values
    // of its block"), or "".
    std::string broken_guard() const;
    const std::vector<double>& values() const { return values_; }
    std::vector<double>& values() { return values_; }

private:
    std::vector<double> values_;
    std::vector<std::size_t> offsets_;
    std::vector<int> sizes_;
    std::vector<std::string> names_;
    std::size_t end_ = guard;
};

// Writes an integer into the first 4 bytes of a block, as a routine reads it.
void put_int(double* block, int value);
int get_int(const double* block);

// One element group of a family: `elements` elements, blocks of `block_values` values
// (element i at [i], or NEL x K for K values per element), `layers` copies of the
// per-layer blocks of a shell failure model.
class ElementGroup {
public:
    ElementGroup(const Family& family, int number, int elements, int block_values = 129, int layers = 1,
                 int maxuparam = 512);
    ElementGroup(const ElementGroup&) = delete;
    ElementGroup& operator=(const ElementGroup&) = delete;

    const Family& family() const { return family_; }
    int number() const { return number_; }
    int elements() const { return elements_; }
    int block_values() const { return block_values_; }
    int layers() const { return layers_; }
    std::string slot() const { return family_.slot(number_); }

    // Routine argument `position` (1..), record field V`n`, header integer H`n`.
    double* argument(int position, int layer = 0);
    const double* argument(int position, int layer = 0) const;
    double* field(int n);
    const double* field(int n) const;
    int* header(int n) { return &header_[static_cast<std::size_t>(n - 1)]; }
    double* uparam() { return blocks_.block(uparam_); }
    const double* uparam() const { return blocks_.block(uparam_); }
    int maxuparam() const { return blocks_.size(uparam_); }
    // The block of the first argument or record field with this role and component; null
    // if the family has none. UPARAM: the group's parameters.
    double* at(Role role, int component = 0, int layer = 0);
    const double* at(Role role, int component = 0, int layer = 0) const;
    // Sets every argument, field and header integer of this role to `value`.
    void set_int(Role role, int value);

    // One evaluation: the family's calls in order, on one layer. What the library prints
    // goes to standard output; the caller captures it.
    void update(const Session& s, int layer = 0);

    // The first write outside the blocks, described, or "".
    std::string broken_guard() const;
    // Values [from, from + count) of argument `position` (of `layer`), which hold nothing the
    // routine was told of: broken_guard() reports a write there as `what` value k, past the
    // `from` values `declared` (a state's count, or what the family's layout gives).
    void watch_past(int position, int from, int count, std::string what, int layer = 0,
                    std::string declared = "state values declared");

    // The whole state, flat: saving is one copy into storage that already has its size.
    struct Snapshot {
        std::vector<double> values;
        std::vector<int> header;
    };
    void save(Snapshot& into) const;
    void restore(const Snapshot& from);
    // Where a snapshot holds argument `position`, field `n`, UPARAM.
    const double* argument(const Snapshot& s, int position, int layer = 0) const;
    const double* field(const Snapshot& s, int n) const;
    const double* uparam(const Snapshot& s) const;

    // The addresses of a reader's routine arguments that the group holds, by role (the
    // initialisation of user solid elements); null where the group has none.
    void* block_for(const ArgumentRole& role);

private:
    struct Call {
        const EntryPointInfo* entry;
        void* function = nullptr;
        std::vector<void*> addresses;
    };
    int argument_block(int position, int layer) const;
    std::vector<Call> build(const std::vector<EntryCall>& calls, int layer);

    const Family& family_;
    int number_, elements_, block_values_, layers_;
    GuardedBlocks blocks_;
    std::vector<int> arguments_;  // block of routine argument k, layer l: [l * routine_arguments + k - 1]
    std::vector<int> fields_;
    int uparam_ = 0, unread_ = 0;
    std::vector<int> header_;
    int selector_ = 0, count_ = 1;
    std::vector<std::vector<Call>> calls_;  // per layer
    struct Watched {
        std::size_t offset;  // of the first value watched, in the blocks' array
        int from, count;
        std::string what, declared;
    };
    std::vector<Watched> watched_;
};

// A starter reader's call: the SI file written, the SO file emptied, every argument a
// block of its own between guard zones; what it returned, listed and printed, and what it
// did wrong.
struct ReaderResult {
    Printed printed;
    std::vector<double> uparam;  // MAXUPARAM values, as the reader left them
    int nuparam = 0;
    int count = 0;               // the count of argument 6 (laws: the law's argument 3)
    // Every argument of the entry point after the call, by name: integers, reals and the
    // blocks up to their last non-zero value.
    struct Value {
        std::string name;
        bool integer;
        std::vector<double> values;
        int first_integer;  // the first 4 bytes, as a routine writes an integer there
    };
    std::vector<Value> values;
    // What makes the read a failure, each saying what and where: the "** ERROR" lines of
    // the listing, NUPARAM above MAXUPARAM, a write outside the arrays handed over.
    std::vector<std::string> error_lines;
    std::string nuparam_problem;
    std::string outside;
    std::vector<std::string> problems() const;
    int buffer_integer = 0;
    std::string buffer_note;     // the starter user buffer (user laws)
};

ReaderResult call_reader(const Session& s, const Reader& reader, int number, const std::string& root,
                         const std::string& si_text, int maxuparam = 512, ElementGroup* group = nullptr);

// The reader's SO and SI file names for that number.
std::string reader_file(const Reader& reader, const std::string& prefix, const std::string& root, int number);

}  // namespace zelhost::mat
