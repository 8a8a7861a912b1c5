// The two ways of reading a data file: straight from its bytes through
// yaml::BlockReader, for the layout that WritePageDataStorage writes and the
// plain hand edits of it, and the general way through yaml::Parse's tree,
// for any YAML text and with every error. ReadPageDataStorage takes the
// first and falls back on the second. Internal to source/types.
#pragma once

#include <optional>
#include <string_view>

#include "libraries/utilities/error/error.h"
#include "source/types/page-data.h"

namespace zarn::types {

// The records, exactly as the general reader gives them, or nullopt when the
// text holds anything the direct reader leaves to the general one: a form
// outside the reader's subset, a key the model does not have, a repeated
// key, a value of the wrong shape.
std::optional<PageDataStorage> ReadPageDataStorageDirect(std::string_view yaml);

Result<PageDataStorage> ReadPageDataStorageGeneral(std::string_view yaml);

}  // namespace zarn::types
