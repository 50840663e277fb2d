// What the schemes of driving.hpp share, and the makers make_scheme chooses from.
#pragma once
#include <memory>
#include <string>

#include "mat/driving.hpp"

namespace zelhost::mat {

std::unique_ptr<Scheme> make_law_scheme(const RunSetup& setup);

// A number in messages: %.6g.
std::string number_text(double v);
// A reader's problems as the failure of the run, or none.
Failure reader_failure(const ReaderResult& read);

}  // namespace zelhost::mat
