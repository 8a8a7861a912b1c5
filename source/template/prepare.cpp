#include "source/template/prepare.h"

namespace zarn::prepare {

void PrepareTemplate(const PrepareOptions& /*options*/, std::vector<Error>& /*errors*/) {}

}  // namespace zarn::prepare
