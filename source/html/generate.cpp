#include "source/html/generate.h"

namespace zarn::generate {

void GenerateHTML(const GenerateOptions& /*options*/, std::vector<Error>& /*errors*/) {}

}  // namespace zarn::generate
