// The two ways of reading a data file: straight from its bytes through
// yaml::BlockReader, for the layout that WritePageDataStorage writes and the
// plain hand edits of it, and the general way through yaml::Parse's tree,
// for any YAML text and with every error. ReadPageDataStorage takes the
// first and falls back on the second. Internal to source/types.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "source/types/page-data.h"

namespace zarn::types {

// The records, exactly as the general reader gives them, or nullopt when the
// text holds anything the direct reader leaves to the general one: a form
// outside the reader's subset, a key the model does not have, a repeated
// key, a value of the wrong shape.
std::optional<PageDataStorage> ReadPageDataStorageDirect(std::string_view yaml);

Result<PageDataStorage> ReadPageDataStorageGeneral(std::string_view yaml);

// The number of pieces ReadPageDataStorage cuts a text of `size` bytes
// into: one below 1 MiB or with one job, otherwise pieces of at least
// 256 KiB, at most four per job.
std::size_t PageDataPieces(std::size_t size);

// The text cut into about `pieces` consecutive pieces (fewer where it has
// no cut point near a share's end, the whole text when it is not plainly
// the block layout). A piece after the first starts at a page key at
// column 0: a line whose first character can only start a plain or quoted
// key, so that the direct reader, reading the pieces one by one, meets
// exactly the events it meets there reading the whole text (the root
// mapping closes at the end of a piece as it would go on at that key).
std::vector<std::string_view> CutPageData(std::string_view yaml, std::size_t pieces);

// The direct reader over the pieces of CutPageData, side by side on the
// pool's workers, their storages joined: the records of
// ReadPageDataStorageDirect(yaml), or nullopt when a piece declines or a
// key comes in two pieces (left to the whole text's reading).
std::optional<PageDataStorage> ReadPageDataStorageDirectInPieces(std::string_view yaml, std::size_t pieces);

// ReadPageDataStorage with the text cut into `pieces` (tests cut small
// texts too).
Result<PageDataStorage> ReadPageDataStorage(std::string_view yaml, std::size_t pieces);

}  // namespace zarn::types
