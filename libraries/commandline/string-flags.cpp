/*
 * Joins the items of a list option and supplies its single static type object, whose address
 * initFlags compares to recognise such options.
 */
#include "libraries/commandline/string-flags.h"

namespace zarn::commandline {

std::string StringFlags::String() const {
  std::string out;
  for (std::size_t i = 0; i < size(); ++i) {
    if (i > 0) out += ',';
    out += (*this)[i];
  }
  return out;
}

const pathaccess::Type& StringFlags::ModelType() {
  static const pathaccess::ListType<StringFlags> type("StringFlags");
  return type;
}

}  // namespace zarn::commandline
