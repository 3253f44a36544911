// The font layer's error: a font that cannot be found, read or used.
#pragma once

#include <stdexcept>

namespace zetfonts {

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zetfonts
