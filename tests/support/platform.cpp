#include "platform.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zeltest {

bool under_wine() {
#ifdef _WIN32
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
#else
    return false;
#endif
}

}  // namespace zeltest
