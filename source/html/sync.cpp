#include "source/html/sync.h"

namespace zarn::fragments {

Status SyncHtml(const std::string& /*specificationPath*/) { return Ok(); }

}  // namespace zarn::fragments
