// The SI/SO file names from arbitrary root names, root lengths and file numbers: the name
// builder must follow the naming rules exactly, and a starter call (ST_LECR with a
// failure model number whose reader reads nothing) must open the SI file and create the
// SO file under those names, or, for a name the system refuses, end with exit status 2
// and the I/O layer's message naming unit 30, the name and the reason.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "frame/channels/channels.hpp"
#include "harness.hpp"
#include "core/reader_calls.hpp"


namespace {

std::string model(const char* prefix, std::int32_t number, std::string_view root, std::int32_t length) {
    std::string name = prefix;
    if (length > 0) name += root.substr(0, static_cast<std::size_t>(length));
    name += '_';
    if (number >= 0 && number <= 9999) {
        std::string digits = std::to_string(number);
        name += std::string(4 - digits.size(), '0') + digits;
    } else {
        name += "****";
    }
    name += ".scr";
    if (name.size() > 512) name.resize(512);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// ST_LECR with any file number and root length; a model other than 4 reads nothing.
struct Call : zelhost::FailureReaderCall {
    Call(int number = 0, int length = 0, std::string root_name = "") : FailureReaderCall(number, std::move(root_name), 3) {
        root_length = length;
        uparam = {1, 2, 3};
        nuparam = a6 = a9 = -1;
    }
    void run() {
        fuzzhost::call(arguments());
        if (uparam[0] != 1 || nuparam != -1 || a6 != -1 || a9 != -1) std::abort();  // a silent reader
    }
};

// In the child: the payload is the file number, the root length and the root name.
void run_fatal_call(std::string_view payload) {
    Call call;
    std::memcpy(&call.model, payload.data(), 4);
    std::memcpy(&call.root_length, payload.data() + 4, 4);
    call.root = std::string(payload.substr(8));
    call.run();
}

std::int32_t int_at(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::init(run_fatal_call);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const bool call_starter = data[0] & 1;
    std::int32_t number = int_at(data + 1);
    std::int32_t length = int_at(data + 5);
    std::string root(reinterpret_cast<const char*>(data + 9), size - 9);
    // The host's root name holds at least `length` characters.
    if (length > std::int32_t(root.size())) length = length % std::int32_t(root.size() + 1);

    for (const char* prefix : {"SI", "SO"}) {
        std::string got = zeluser::channel::starter_file_name(prefix, number, root.data(), length);
        if (got != model(prefix, number, root, length)) fuzzhost::mismatch(std::string(prefix) + " name: " + got, data, size);
    }
    if (!call_starter) return 0;

    if (number == 4) number = 6;  // model 4's reader reads the SI file; every other one reads nothing
    const std::string si = model("SI", number, root, length), so = model("SO", number, root, length);
    Call call{number, length, root};
    std::string reason;
    if (si.find('\0') != std::string::npos) {
        reason = "the file name contains a NUL character";
    } else {
        int fd = ::open(si.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            reason = std::string("cannot open for reading: ") + std::strerror(errno);
        else
            ::close(fd);
    }
    if (!reason.empty()) {
        std::string payload(8, '\0');
        std::memcpy(payload.data(), &number, 4);
        std::memcpy(payload.data() + 4, &length, 4);
        fuzzhost::Outcome o = fuzzhost::run_fatal(payload + root);
        if (!o.exited || o.status != 2 || o.err != fuzzhost::fatal_message(30, si, reason))
            fuzzhost::mismatch("expected the fatal error '" + reason + "', got status " + std::to_string(o.status) +
                                   "\n---- stderr:\n" + o.err,
                               data, size);
        fuzzhost::clear_directory();
        return 0;
    }
    call.run();
    if (!fuzzhost::exists(so) || !fuzzhost::read_file(so).empty() || !fuzzhost::read_file(si).empty())
        fuzzhost::mismatch("SO file not created as " + so, data, size);
    fuzzhost::clear_directory();
    return 0;
}
