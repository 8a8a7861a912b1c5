// StringFlags: a list of texts that serves as a repeatable option value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/pathaccess/model.h"

namespace zarn::commandline {

class StringFlags : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;

  // The items joined with ",".
  std::string String() const;
  // Appends `text` as one more item; never fails.
  void Set(std::string_view text) { emplace_back(text); }

  static const pathaccess::Type& ModelType();
};

}  // namespace zarn::commandline
