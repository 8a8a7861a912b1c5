// gettext's own verdict on a PO file that our reader refused.
#pragma once

#include <optional>
#include <string>

namespace zarn::po::detail {

// The first error libgettextpo reports for the file, as "<path>:<line>:
// <reason>"; none when it reads the file without error.
std::optional<std::string> GettextError(const std::string& path);

}  // namespace zarn::po::detail
