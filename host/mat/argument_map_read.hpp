// Reading an argument map from a test file (argument_map.hpp).
#pragma once
#include <toml++/toml.h>

#include "mat/argument_map.hpp"

namespace zelhost::mat {

// Reads the map, the services, the buffer and the window file of a test file whose kind
// names a mapped family; throws MapMistake.
void read_argument_map(const toml::table& root, const std::string& file, MappedSetup& setup);

}  // namespace zelhost::mat
