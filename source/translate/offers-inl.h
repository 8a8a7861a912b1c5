// The template part of offers.h.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace zarn::translate::detail {

// Key paths of translation blocks: "translation " and the keys and list
// indices joined by ".". The depth is bounded by the data-file reader.
template <class Value, class Visit>
void visitTranslationValue(Value& value, std::string& context, std::string_view id, Visit& visit) {
  // Tells a changeable page from a const one. For a changeable value the const_cast below lets the
  // visitor write through AsText(); for a const one Text is const as well, so nothing becomes
  // writable.
  constexpr bool kMutable = !std::is_const_v<Value>;
  using Text = std::conditional_t<kMutable, std::string, const std::string>;
  if (value.IsText()) {
    // A visitor of a changeable page may change the text; the kind stays.
    if (IsOffered(value.AsText())) visit(Offer{context, id}, const_cast<Text&>(value.AsText()));
    return;
  }
  // One string serves the whole recursion: each child appends its part and the loop cuts back to
  // this length. Without the cut, siblings would pile up in the path.
  const std::size_t base = context.size();
  const auto enter = [&](std::string_view part) {
    // The prefix ends in a space, so the first key gets no dot: "translation " becomes
    // "translation nested", then "translation nested.list" and "translation nested.list.0". The
    // context must not be empty here.
    if (context.back() != ' ') context += '.';
    context += part;
  };
  if (value.IsMap()) {
    auto& map = [&]() -> auto& {
      if constexpr (kMutable) {
        return value.MutableMap();
      } else {
        return value.AsMap();
      }
    }
    ();
    // Sorts pointers to the entries, so the map itself keeps its order and a visitor still changes
    // the real values.
    std::vector<decltype(&*map.begin())> entries;
    entries.reserve(map.size());
    for (auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return types::NaturalLess(a->first, b->first); });
    for (auto* entry : entries) {
      enter(entry->first);
      visitTranslationValue(entry->second, context, id, visit);
      context.resize(base);
    }
  } else if (value.kind() == DataValue::Kind::List) {
    auto& list = [&]() -> auto& {
      if constexpr (kMutable) {
        return value.MutableList();
      } else {
        return value.AsList();
      }
    }
    ();
    // The index counts every element, offered or not: in ["1", "One"] the text "One" gets index 1.
    // Kinds other than text, map and list yield no offer.
    for (std::size_t index = 0; index < list.size(); ++index) {
      enter(std::to_string(index));
      visitTranslationValue(list[index], context, id, visit);
      context.resize(base);
    }
  }
}

// Skips values without a letter, so visitors never have to test for them.
template <class Text, class Visit>
void visitField(std::string_view context, std::string_view id, Text& text, Visit& visit) {
  if (IsOffered(text)) visit(Offer{context, id}, text);
}

}  // namespace zarn::translate::detail

namespace zarn::translate {

// The context of meta values and translation blocks lives in a local string that is overwritten as
// the walk goes on. A visitor that keeps an Offer's Context past its call has to copy it.
template <class Page, class Visit>
void ForEachOffer(Page& page, Visit&& visit) {
  using detail::visitField;
  visitField("title", {}, page.Title, visit);
  std::string context;
  for (auto& [name, value] : page.Meta) {
    context = "meta ";
    context += name;
    visitField(context, {}, value, visit);
  }
  for (auto& image : page.Images) {
    visitField("image alt", image.Id, image.Alt, visit);
    visitField("image title", image.Id, image.Title, visit);
  }
  for (auto& anchor : page.Anchors) visitField("anchor title", anchor.Id, anchor.Title, visit);
  for (auto& text : page.Text) visitField({}, text.Id, text.Text, visit);
  for (auto& block : page.Translations) {
    context = "translation ";
    detail::visitTranslationValue(block.KeyValues, context, block.Id, visit);
  }
}

}  // namespace zarn::translate
