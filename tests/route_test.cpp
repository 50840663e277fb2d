// Every route of zeluser/route_list.def against the loaded library: the number reaches the
// routine of its slot and no other; a number without a route reaches the entry point's
// default slot, or nothing where it has none. The library under test has every routed slot
// filled by a marker that names itself (routes/markers.cpp).
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "argument_values.hpp"
#include "library_test.hpp"

namespace {

class RouteTest : public zeltest::LibraryTest {
protected:
    std::string library_path() const override { return ZELUSER_ROUTES_LIBRARY; }

public:
    // Calls the entry point with `number` as its selector, every other argument pointing
    // to an integer of its own; a starter entry point gets an empty root name and an SI
    // file for that number. Returns the lines the call relayed.
    template <class Args>
    std::vector<std::string> reach(int number) {
        zeltest::ArgumentValues<Args> values;
        Args a = values.args();
        int selector = number;
        a.selector() = &selector;
        int root_length = 0;
        char root[1] = "";
        if constexpr (requires { a.root_length; }) {
            a.root = root;
            a.root_length = &root_length;
            char name[32];
            std::snprintf(name, sizeof name, "SI_%04d.scr", number);
            std::FILE* si = std::fopen(name, "wb");
            if (si) std::fclose(si);
        }
        host().reset();
        call(a);
        std::vector<std::string> reached;
        for (const auto& line : host().lines()) reached.push_back(line.text);
        return reached;
    }
};

struct Route {
    const char* entry;
    int number;  // -1: every number without a route of its own
    const char* slot;
    std::vector<std::string> (*reach)(RouteTest&, int);
};

template <class Args>
std::vector<std::string> reach_through(RouteTest& test, int number) {
    return test.reach<Args>(number);
}

const std::vector<Route> routes = {
#define ZELUSER_ROUTE(entry, number, slot) {#entry, number, #slot, &reach_through<zeltest::args::entry>},
#define ZELUSER_ROUTE_OTHERS(entry, slot) {#entry, -1, #slot, &reach_through<zeltest::args::entry>},
#include "zeluser/route_list.def"
};

// Numbers that no route names: below, between and above the routed ones.
const int unrouted[] = {0, 3, 28, 32, 36, 43, 99, 1000};

TEST_F(RouteTest, EveryNumberReachesTheSlotOfItsRoute) {
    for (const Route& r : routes) {
        if (r.number < 0) continue;
        EXPECT_EQ(r.reach(*this, r.number), std::vector<std::string>{r.slot}) << r.entry << " " << r.number;
    }
}

TEST_F(RouteTest, ANumberWithoutARouteReachesTheDefaultSlotOrNothing) {
    std::set<std::string> entries;
    for (const Route& r : routes) entries.insert(r.entry);
    for (const std::string& entry : entries) {
        const Route* others = nullptr;
        const Route* any = nullptr;
        std::set<int> routed;
        for (const Route& r : routes)
            if (entry == r.entry) {
                any = &r;
                if (r.number < 0)
                    others = &r;
                else
                    routed.insert(r.number);
            }
        for (int n : unrouted) {
            if (routed.count(n)) continue;
            const std::vector<std::string> want = others ? std::vector<std::string>{others->slot} : std::vector<std::string>{};
            EXPECT_EQ(any->reach(*this, n), want) << entry << " " << n;
        }
    }
}

}  // namespace
