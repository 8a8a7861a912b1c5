/*
 * Decodes the YAML text of a sync specification through field tables that lead from the root list
 * down to each source and destination. The destination path alone needs a reader of its own, since
 * it accepts one text as well as a list.
 */
#include "source/types/sync-specification.h"

#include "source/types/yaml-records.h"

namespace zarn::types {
namespace {

// One text, or a list of texts; null is the empty list. Any other value
// fails as a text would.
Status readPathOrList(const yaml::Document& document, yaml::NodeId node, std::string_view key,
                      SyncDestination& destination) {
  PathOrList& paths = destination.Path;
  if (document.Kind(node) == yaml::NodeKind::Sequence) return ReadTextList(document, node, key, paths);
  // This test must come before the append: ReadText turns a null into an empty text, so a null
  // path would become one empty path instead of none.
  if (yaml::IsNull(document, node)) return Ok();
  // The text is read straight into a new last element, so one.html becomes a list of one. If a
  // mapping makes ReadText fail, the empty element stays behind, but ReadDocument then returns the
  // error and drops the whole record.
  paths.emplace_back();
  return ReadText(document, node, key, paths.back());
}

constexpr Field<SyncSource> kSourceFields[] = {
    {"selector", ReadTextField<SyncSource, &SyncSource::Selector>, nullptr},
    {"path", ReadTextField<SyncSource, &SyncSource::Path>, nullptr},
};

constexpr Field<SyncDestination> kDestinationFields[] = {
    {"selector", ReadTextField<SyncDestination, &SyncDestination::Selector>, nullptr},
    {"path", readPathOrList, nullptr},
    {"exclude", ReadTextListField<SyncDestination, &SyncDestination::Exclude>, nullptr},
    {"keep", ReadTextListField<SyncDestination, &SyncDestination::Keep>, nullptr},
};

constexpr Field<SyncEntry> kEntryFields[] = {
    {"source", ReadRecordField<SyncEntry, SyncSource, &SyncEntry::Source, kSourceFields>, nullptr},
    {"destination", ReadRecordField<SyncEntry, SyncDestination, &SyncEntry::Destination, kDestinationFields>,
     nullptr},
};

constexpr Field<SyncSpecification> kSpecificationFields[] = {
    {"sync", ReadRecordListField<SyncSpecification, SyncEntry, &SyncSpecification::Sync, kEntryFields>,
     nullptr},
};

}  // namespace

Result<SyncSpecification> ReadSyncSpecification(std::string_view yaml) {
  return ReadDocument<SyncSpecification>(yaml, "the sync specification", kSpecificationFields);
}

}  // namespace zarn::types
