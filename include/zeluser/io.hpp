// Unit I/O for user routines: the records a routine reads from and writes to the unit
// numbers it is given (30/31 in the starter, the engine scratch unit, 6 for standard
// output), in the formats a Fortran routine would use.
//
//   zeluser::ListRecord(6) << "E1    =" << e;              // WRITE(6,*) 'E1    =', E
//   zeluser::FormattedWrite(*so_unit).x(5).a("NU. . .=").e(nu, 12, 4);   // (5X,A,E12.4)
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
// double) with one blank before them.
class ListRecord {
public:
    explicit ListRecord(int unit) noexcept;
    ~ListRecord();
    ListRecord(const ListRecord&) = delete;
    ListRecord& operator=(const ListRecord&) = delete;

    ListRecord& operator<<(std::string_view text) noexcept;
    ListRecord& operator<<(const char* text) noexcept { return *this << std::string_view(text); }
    ListRecord& operator<<(std::int32_t value) noexcept;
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

// Formatted output, WRITE(unit, '(...)'): one record, or several separated by slash().
class FormattedWrite {
public:
    explicit FormattedWrite(int unit) noexcept;
    ~FormattedWrite();
    FormattedWrite(const FormattedWrite&) = delete;
    FormattedWrite& operator=(const FormattedWrite&) = delete;

    FormattedWrite& a(std::string_view text) noexcept;                   // A
    FormattedWrite& x(int blanks) noexcept;                              // nX
    FormattedWrite& i(std::int64_t value, int w, int m = -1) noexcept;   // Iw, Iw.m
    FormattedWrite& e(double value, int w, int d) noexcept;              // Ew.d
    FormattedWrite& slash() noexcept;                                    // /

private:
    void append(const char* p, std::size_t n) noexcept;
    char* reserve(std::size_t n) noexcept;
    int unit_;
    std::size_t size_ = 0;
    std::size_t capacity_;
    char* data_;
    char inline_[240];
};

// Formatted input of one record, READ(unit, '(...)'): the constructor reads the next
// record; the field calls take their columns from it in order. Columns beyond the end of
// the record read as blanks.
class FormattedRead {
public:
    explicit FormattedRead(int unit) noexcept;
    FormattedRead(const FormattedRead&) = delete;
    FormattedRead& operator=(const FormattedRead&) = delete;

    double f(int w, int d = 0) noexcept;     // Fw.d
    std::int32_t i(int w) noexcept;          // Iw
    std::string_view a(int w) noexcept;      // Aw: the w columns, blanks included
    FormattedRead& x(int columns) noexcept;  // nX

private:
    std::string_view field(int w) noexcept;
    std::string_view numeric_field(int w) noexcept;
    int unit_;
    std::string_view record_;
    std::size_t position_ = 0;
    char padded_[256];
};

}  // namespace zeluser
