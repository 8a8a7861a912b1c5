// The sync specification file of `html sync`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"

namespace zarn::types {

// One text or a list of texts in the file; always held as a list (a single
// text is a list of one, null or absent an empty list).
using PathOrList = std::vector<std::string>;

struct SyncSource {
  std::string Selector;  // selector: its first match in the source file is copied
  std::string Path;      // path: the source HTML file
  friend bool operator==(const SyncSource&, const SyncSource&) = default;
};

struct SyncDestination {
  std::string Selector;              // selector: empty means the source selector
  PathOrList Path;                   // path: files or directories searched recursively
  std::vector<std::string> Exclude;  // exclude: destination files left out
  std::vector<std::string> Keep;     // keep: selectors of destination elements kept
  friend bool operator==(const SyncDestination&, const SyncDestination&) = default;
};

struct SyncEntry {
  SyncSource Source;            // source
  SyncDestination Destination;  // destination
  friend bool operator==(const SyncEntry&, const SyncEntry&) = default;
};

struct SyncSpecification {
  std::vector<SyncEntry> Sync;  // sync: applied in this order
  friend bool operator==(const SyncSpecification&, const SyncSpecification&) = default;
};

// Decodes a sync specification. Unknown keys are ignored, missing or null
// keys are empty. Bad syntax, duplicate keys and values of the wrong shape
// (a mapping where a text belongs, a path that is neither a text nor a list
// of texts) are errors whose message carries the line and column.
Result<SyncSpecification> ReadSyncSpecification(std::string_view yaml);

}  // namespace zarn::types
