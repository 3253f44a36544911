// The rich-text layer's error: rich text or a picture in it that cannot be
// read. what() is the message the user sees.
#pragma once

#include <stdexcept>

namespace zetrichtext {

class ERichTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zetrichtext
