// Reading records out of a parsed YAML document, shared by the data file and
// the specification files: field tables by key, texts, lists and mappings,
// with the shape errors every reader gives. Internal to source/types.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/utilities/error/error.h"
#include "libraries/utilities/yaml/yaml.h"

namespace zarn::types {

// "<what> must be <expected>, not <found>" at the node's position.
Error WrongShape(const yaml::Document& document, yaml::NodeId node, std::string_view what,
                 std::string_view expected);

// A scalar's text (a null is the empty text); a collection is an error.
Status ReadText(const yaml::Document& document, yaml::NodeId node, std::string_view what, std::string& out);

// Calls visit(key, value) for every entry of a mapping; a null has none.
template <class Visit>
Status ForEachEntry(const yaml::Document& document, yaml::NodeId node, std::string_view what, Visit&& visit) {
  if (document.Kind(node) != yaml::NodeKind::Mapping) {
    if (yaml::IsNull(document, node)) return Ok();
    return std::unexpected(WrongShape(document, node, what, "a mapping"));
  }
  const std::span<const yaml::NodeId> children = document.Children(node);
  for (std::size_t i = 0; i < children.size(); i += 2) {
    if (Status status = visit(document.Value(children[i]), children[i + 1]); !status) return status;
  }
  return Ok();
}

// Calls visit(item) for every item of a sequence; a null has none.
template <class Visit>
Status ForEachItem(const yaml::Document& document, yaml::NodeId node, std::string_view what, Visit&& visit) {
  if (document.Kind(node) != yaml::NodeKind::Sequence) {
    if (yaml::IsNull(document, node)) return Ok();
    return std::unexpected(WrongShape(document, node, what, "a list"));
  }
  for (const yaml::NodeId item : document.Children(node)) {
    if (Status status = visit(item); !status) return status;
  }
  return Ok();
}

Status ReadTextList(const yaml::Document& document, yaml::NodeId node, std::string_view what,
                    std::vector<std::string>& out);

// One key of a record: how its value is read and written (`write` is null
// for records that are only read).
template <class Record>
struct Field {
  std::string_view key;
  Status (*read)(const yaml::Document&, yaml::NodeId, std::string_view key, Record&);
  Status (*write)(yaml::Emitter&, const Record&);
};

// Fills `record` from a mapping by its field table; unknown keys are
// ignored, a null leaves the record as it is.
template <class Record>
Status ReadRecord(const yaml::Document& document, yaml::NodeId node, std::string_view what,
                  std::span<const Field<Record>> fields, Record& record) {
  return ForEachEntry(document, node, what, [&](std::string_view key, yaml::NodeId value) -> Status {
    for (const Field<Record>& field : fields) {
      if (field.key == key) return field.read(document, value, field.key, record);
    }
    return Ok();
  });
}

// Writes every field of the table, in table order.
template <class Record>
Status WriteRecord(yaml::Emitter& emitter, std::span<const Field<Record>> fields, const Record& record) {
  emitter.BeginMapping();
  for (const Field<Record>& field : fields) {
    emitter.Key(field.key);
    if (Status status = field.write(emitter, record); !status) return status;
  }
  emitter.EndMapping();
  return Ok();
}

// Field functions for the common shapes, by member pointer.
template <class Record, std::string Record::*Member>
Status ReadTextField(const yaml::Document& document, yaml::NodeId node, std::string_view key,
                     Record& record) {
  return ReadText(document, node, key, record.*Member);
}

template <class Record, std::string Record::*Member>
Status WriteTextField(yaml::Emitter& emitter, const Record& record) {
  emitter.Text(record.*Member);
  return Ok();
}

template <class Record, std::vector<std::string> Record::*Member>
Status ReadTextListField(const yaml::Document& document, yaml::NodeId node, std::string_view key,
                         Record& record) {
  return ReadTextList(document, node, key, record.*Member);
}

template <class Record, std::vector<std::string> Record::*Member>
Status WriteTextListField(yaml::Emitter& emitter, const Record& record) {
  emitter.BeginSequence();
  for (const std::string& text : record.*Member) emitter.Text(text);
  emitter.EndSequence();
  return Ok();
}

// A list of records whose fields `Fields` (a constant table) describes.
template <class Record, class Item, std::vector<Item> Record::*Member, const auto& Fields>
Status ReadRecordListField(const yaml::Document& document, yaml::NodeId node, std::string_view key,
                           Record& record) {
  std::vector<Item>& items = record.*Member;
  return ForEachItem(document, node, key, [&](yaml::NodeId item) -> Status {
    items.emplace_back();
    return ReadRecord<Item>(document, item, key, Fields, items.back());
  });
}

template <class Record, class Item, std::vector<Item> Record::*Member, const auto& Fields>
Status WriteRecordListField(yaml::Emitter& emitter, const Record& record) {
  emitter.BeginSequence();
  for (const Item& item : record.*Member) {
    if (Status status = WriteRecord<Item>(emitter, Fields, item); !status) return status;
  }
  emitter.EndSequence();
  return Ok();
}

// A nested record whose fields `Fields` describes.
template <class Record, class Inner, Inner Record::*Member, const auto& Fields>
Status ReadRecordField(const yaml::Document& document, yaml::NodeId node, std::string_view key,
                       Record& record) {
  return ReadRecord<Inner>(document, node, key, Fields, record.*Member);
}

template <class Record, class Inner, Inner Record::*Member, const auto& Fields>
Status WriteRecordField(yaml::Emitter& emitter, const Record& record) {
  return WriteRecord<Inner>(emitter, Fields, record.*Member);
}

// Parses `text` and reads its root mapping as `record`; an empty document
// or a null root leaves the record empty.
template <class Record>
Result<Record> ReadDocument(std::string_view text, std::string_view what,
                            std::span<const Field<Record>> fields) {
  auto document = yaml::Parse(text);
  if (!document) return std::unexpected(document.error());
  Record record{};
  if (document->Empty()) return record;
  if (Status status = ReadRecord<Record>(*document, document->Root(), what, fields, record); !status) {
    return std::unexpected(status.error());
  }
  return record;
}

}  // namespace zarn::types
