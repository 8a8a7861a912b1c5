#include "source/html/cut.h"

namespace zarn::fragments {

Status CutHtml(const std::string& /*specificationPath*/) { return Ok(); }

}  // namespace zarn::fragments
