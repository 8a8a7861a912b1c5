/*
 * Decodes the YAML text of a snippets specification by handing constant field tables to the shared
 * record reader. A table pairs each key with a reader bound to one member, and a list reader takes
 * the table of its items as a template argument, so inner tables must stand before the outer ones.
 * The null write functions mean that these tables must not be passed to WriteRecord, which calls
 * them unchecked.
 */
#include "source/types/snippets-specification.h"

#include "source/types/yaml-records.h"

namespace zarn::types {
namespace {

constexpr Field<Attributes> kAttributeFields[] = {
    {"selector", ReadTextField<Attributes, &Attributes::Selector>, nullptr},
    {"name", ReadTextField<Attributes, &Attributes::Name>, nullptr},
    {"value", ReadTextField<Attributes, &Attributes::Value>, nullptr},
};

constexpr Field<ContentReplacement> kReplacementFields[] = {
    {"selector", ReadTextField<ContentReplacement, &ContentReplacement::Selector>, nullptr},
    {"content", ReadTextField<ContentReplacement, &ContentReplacement::Content>, nullptr},
};

constexpr Field<Snippet> kSnippetFields[] = {
    {"selector", ReadTextField<Snippet, &Snippet::Selector>, nullptr},
    {"source", ReadTextField<Snippet, &Snippet::Source>, nullptr},
    {"destination", ReadTextField<Snippet, &Snippet::Destination>, nullptr},
    {"attribute", ReadRecordListField<Snippet, Attributes, &Snippet::Attribute, kAttributeFields>, nullptr},
    {"replacement",
     ReadRecordListField<Snippet, ContentReplacement, &Snippet::Replacement, kReplacementFields>, nullptr},
};

constexpr Field<SnippetsSpecification> kSpecificationFields[] = {
    {"snippet",
     ReadRecordListField<SnippetsSpecification, Snippet, &SnippetsSpecification::Snippet, kSnippetFields>,
     nullptr},
};

}  // namespace

Result<SnippetsSpecification> ReadSnippetsSpecification(std::string_view yaml) {
  // The root has no key, so this phrase names it in shape errors.
  return ReadDocument<SnippetsSpecification>(yaml, "the snippets specification", kSpecificationFields);
}

}  // namespace zarn::types
