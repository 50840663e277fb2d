// Unit I/O for user routines: the records a routine reads from and writes to the unit
// numbers it is given (30/31 in the starter, the engine scratch unit, 6 for standard
// output), in the formats a Fortran routine would use.
//
//   zeluser::ListRecord(6) << "E1    =" << e;              // WRITE(6,*) 'E1    =', E
//   zeluser::FormattedWrite(*so_unit).x(5).a("NU. . .=").e(nu, 12, 4);   // (5X,A,E12.4)
//   zeluser::FormattedWrite(*so_unit, "(5X,A,E12.4)") << "NU. . .=" << nu;  // the same
//   zeluser::FormattedRead in(*si_unit); double e = in.f(20), nu = in.f(20);  // (2F20.0)
//
// A unit that cannot be read (end of file, a field that is not a number) ends the process
// with a message on standard error naming the unit, its file and the reason, as an
// unhandled Fortran I/O error would. Output to unit 6 is held per thread and reaches
// standard output, whole lines at a time, before the library calls a host service and
// before the entry point returns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeluser {

inline constexpr int standard_output_unit = 6;

// Writes one record (one line) to a unit.
void write_record(int unit, std::string_view text) noexcept;

// Reads the next record of a unit into `text`, which stays valid until the next operation
// on the unit. Returns false at end of file.
bool read_record(int unit, std::string_view& text) noexcept;

// One list-directed output record, WRITE(unit,*) item, item, ...; written when the object
// goes away (at the end of the full expression for a temporary). Texts are copied as they
// stand; numbers take the widths of the GNU Fortran runtime (11 for an integer, 25 for a
// double, 16 for a float, as REAL(4)) with one blank before them.
class ListRecord {
public:
    explicit ListRecord(int unit) noexcept;
    ~ListRecord();
    ListRecord(const ListRecord&) = delete;
    ListRecord& operator=(const ListRecord&) = delete;

    ListRecord& operator<<(std::string_view text) noexcept;
    ListRecord& operator<<(const char* text) noexcept { return *this << std::string_view(text); }
    ListRecord& operator<<(std::int32_t value) noexcept;
    ListRecord& operator<<(float value) noexcept;
    ListRecord& operator<<(double value) noexcept;

private:
    void append(const char* p, std::size_t n) noexcept;
    enum class Last : unsigned char { none, text, number };
    int unit_;
    Last last_ = Last::none;
    std::size_t size_ = 0;
    std::size_t capacity_;
    char* data_;
    char inline_[240];
};

namespace format {
struct Cursor;  // where a FormattedWrite stands in its format: the library's own
inline constexpr std::size_t cursor_size = 320;
}

// Formatted output, WRITE(unit, '(...)'): one record, or several separated by slash().
//
// Two ways to give the format, which share the editing:
// - builder calls, one per descriptor with its item, for formats written in C++; the
//   compiler checks every width and type, and nothing is parsed at run time;
// - a format string in the runtime's syntax with the items streamed in, for routines
//   ported from Fortran, whose FORMAT statements then stay as they are (repeat counts,
//   groups, reversion to the last group, quoted strings):
//     zeluser::FormattedWrite(*so_unit, "(5X,A,1P3E12.4)") << "S =" << s1 << s2 << s3;
//   A bad format or an item that does not suit its descriptor ends the process with the
//   runtime's message, the format and a caret under the place at fault. Not available:
//   B, O, Z, D, H, S, SP, SS, BN, BZ, DC, DP, RU, RD, RZ, RN, RC, RP, DT and $.
//   Do not mix builder calls into a FormattedWrite made with a format string.
// Output comes as the runtime writes it: nX, TR, T and TL move only before a later item of
// the same record (a record ending in them has no trailing blanks; a field written after
// a move to the left replaces what stood there), and the runtime's refusals (Iw.m with
// m > w, E and G with d = 0 or a scale factor out of range) are fatal errors. A width of
// 0 takes as many characters as the value needs (F0.d, E0.d, ES0.d, EN0.d, G0, G0.d, I0).
// A float, in a builder call or streamed, is edited as the runtime edits a REAL(4). As the
// runtime does, from the first F or G field with d + k < 0 on, the object rounds its reals
// on digits of its own (EN's digits then differ), to its end.
class FormattedWrite {
public:
    explicit FormattedWrite(int unit) noexcept;
    FormattedWrite(int unit, std::string_view format) noexcept;
    ~FormattedWrite();
    FormattedWrite(const FormattedWrite&) = delete;
    FormattedWrite& operator=(const FormattedWrite&) = delete;

    FormattedWrite& a(std::string_view text) noexcept;                   // A
    FormattedWrite& a(std::string_view text, int w) noexcept;            // Aw
    FormattedWrite& x(int blanks) noexcept;                              // nX
    FormattedWrite& t(int column) noexcept;                              // Tn
    FormattedWrite& tl(int columns) noexcept;                            // TLn
    FormattedWrite& tr(int columns) noexcept;                            // TRn, as nX
    FormattedWrite& i(std::int64_t value, int w, int m = -1) noexcept;   // Iw, Iw.m, I0
    FormattedWrite& f(double value, int w, int d) noexcept;              // Fw.d, F0.d
    FormattedWrite& e(double value, int w, int d, int exponent_digits = -1) noexcept;  // Ew.d[Ee]
    FormattedWrite& es(double value, int w, int d, int exponent_digits = -1) noexcept; // ESw.d[Ee]
    FormattedWrite& en(double value, int w, int d, int exponent_digits = -1) noexcept; // ENw.d[Ee]
    FormattedWrite& g(double value, int w, int d, int exponent_digits = -1) noexcept;  // Gw.d[Ee]; G0: w = 0, d = -1
    FormattedWrite& f(float value, int w, int d) noexcept;  // the same for REAL(4) values
    FormattedWrite& e(float value, int w, int d, int exponent_digits = -1) noexcept;
    FormattedWrite& es(float value, int w, int d, int exponent_digits = -1) noexcept;
    FormattedWrite& en(float value, int w, int d, int exponent_digits = -1) noexcept;
    FormattedWrite& g(float value, int w, int d, int exponent_digits = -1) noexcept;
    FormattedWrite& l(bool value, int w) noexcept;                       // Lw
    FormattedWrite& p(int scale) noexcept;                               // kP, for later F, E, G
    FormattedWrite& slash() noexcept;                                    // /

    // Items of a format string, in order.
    FormattedWrite& operator<<(std::string_view text) noexcept;
    FormattedWrite& operator<<(const char* text) noexcept { return *this << std::string_view(text); }
    FormattedWrite& operator<<(std::int32_t value) noexcept { return *this << std::int64_t(value); }
    FormattedWrite& operator<<(std::int64_t value) noexcept;
    FormattedWrite& operator<<(double value) noexcept;
    FormattedWrite& operator<<(float value) noexcept;
    FormattedWrite& operator<<(bool value) noexcept;

private:
    enum class Item : unsigned char { integer, real, character, logical };
    void append(const char* p, std::size_t n) noexcept;
    char* field(std::size_t n) noexcept;
    void give_back(std::size_t unused, std::size_t size_before, std::int64_t max_before) noexcept;
    void move_to(std::int64_t pos) noexcept;
    void discharge() noexcept;
    void literal(std::string_view text, char quote) noexcept;
    void real(char code, double value, int w, int d, int e, bool single) noexcept;
    FormattedWrite& real_item(double value, bool single) noexcept;
    bool run_format(bool items_remain) noexcept;
    [[noreturn]] void without_format() noexcept;
    [[noreturn]] void item_error(Item expected, Item got) noexcept;
    int unit_;
    int scale_ = 0;
    int items_ = 0;
    // From the first F or G field with d + k < 0 on, the runtime rounds every real field
    // of the statement itself (edit::Rounding::nearest).
    bool rounds_itself_ = false;
    // The record as the runtime keeps it: size_ characters so far, the next one written at
    // at_; used_ counts the same place as the runtime's own count does, which a move to the
    // left of the record's start leaves behind. X, T, TL and TR only set skips_ (the move
    // still to make) and pending_ (the blanks that move adds past max_pos_, the furthest
    // used_ got), carried out before the next field, so a record ends without them.
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    std::int64_t used_ = 0, max_pos_ = 0, skips_ = 0, pending_ = 0;
    std::size_t capacity_;
    char* data_;
    format::Cursor& cursor() noexcept;
    // Room for the cursor, which the library makes and reads (its size is checked there).
    alignas(8) unsigned char cursor_[format::cursor_size];
    char inline_[240];
};

// Formatted input of one record, READ(unit, '(...)'): the constructor reads the next
// record; the field calls take their columns from it in order. Columns beyond the end of
// the record read as blanks. A carriage return that a field or nX reaches ends the record
// there, as for the runtime: the columns after it read as blanks, and the next record
// starts right after it. (read_record hands out the record as the file holds it.) As for
// the runtime, a READ of the last record of a file without a line end after it that takes
// none of its characters (a comma that ends a field does not count) meets the end of the
// file, when the object goes away.

class FormattedRead {
public:
    explicit FormattedRead(int unit) noexcept;
    ~FormattedRead();
    FormattedRead(const FormattedRead&) = delete;
    FormattedRead& operator=(const FormattedRead&) = delete;

    double f(int w, int d = 0) noexcept;     // Fw.d
    std::int32_t i(int w) noexcept;          // Iw
    std::string_view a(int w) noexcept;      // Aw: the w columns, blanks included
    FormattedRead& x(int columns) noexcept;  // nX

private:
    std::string_view field(int w) noexcept;
    std::string_view numeric_field(int w) noexcept;
    void reach(std::size_t end) noexcept;
    int unit_;
    std::string_view record_;
    std::size_t position_ = 0;
    std::size_t taken_ = 0;     // characters of the record the fields took
    bool ended_at_cr_ = false;  // a field or nX came to a carriage return
    char* wide_ = nullptr;      // a field wider than padded_
    char padded_[256];
};

}  // namespace zeluser
