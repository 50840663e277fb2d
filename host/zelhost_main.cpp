// zelhost: the reference host as a program. It loads the library the way the solver
// does and plays a short starter and engine session against it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "zelhost/capture.hpp"
#include "zelhost/library.hpp"
#include "zelhost/services.hpp"

namespace {

std::string default_library_path(const char* argv0) {
    std::filesystem::path self = std::filesystem::absolute(argv0);
    return (self.parent_path() / ZELHOST_DEFAULT_LIBRARY).string();
}

int usage() {
    std::fprintf(stderr, "usage: zelhost demo|info [--library PATH]\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::string path = default_library_path(argv[0]);
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--library") == 0 && k + 1 < argc)
            path = argv[++k];
        else
            return usage();
    }
    if (command != "demo" && command != "info") return usage();

    std::string error;
    auto library = zelhost::Library::load(path, error);
    if (!library) {
        std::fprintf(stderr, "zelhost: %s\n", error.c_str());
        return 1;
    }
    auto* userlib_id = library->entry<void(int*)>("userlib_id");
    if (!userlib_id || !zelhost::Services::instance().install(*library)) {
        std::fprintf(stderr, "zelhost: %s lacks userlib_id or set_callback\n", path.c_str());
        return 1;
    }
    int id = 0;
    userlib_id(&id);
    std::printf("library  %s\nidentity %d\n", path.c_str(), id);
    if (command == "info") return 0;

    // One engine call that reaches an empty slot: the missing user routine report.
    auto* eng_user_sens = library->entry<void(int*, void*)>("ENG_USER_SENS");
    if (!eng_user_sens) {
        std::fprintf(stderr, "zelhost: ENG_USER_SENS not found\n");
        return 1;
    }
    std::printf("\nENG_USER_SENS with sensor type 29 (an empty slot):\n");
    std::fflush(stdout);
    int type = 29;
    double value = 0;
    eng_user_sens(&type, &value);
    auto stops = zelhost::Services::instance().stop_codes();
    std::printf("host_stop called %zu time(s)%s\n", stops.size(), stops.empty() ? "" : (", code " + std::to_string(stops.back())).c_str());
    return 0;
}
