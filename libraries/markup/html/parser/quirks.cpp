// Quirks-mode determination from the doctype token.
#include <algorithm>
#include <array>

#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

// Public identifiers that put a document in quirks mode when they start its
// public identifier (compared without regard to ASCII case).
constexpr std::array<std::string_view, 55> kQuirksPublicPrefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// Only the 26 ASCII letters change ('A' is 65, and 65 + 32 is 97, 'a'), so the result does not
// depend on the locale and other bytes pass through as they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

// The tests run from strongest to weakest and the first match decides, so the limited-quirks tests
// must stay below those that return full quirks.
QuirksMode DoctypeQuirksMode(const HtmlToken& doctype) {
  // The name is compared exactly as it stands, while the two identifiers are lowered first.
  if (doctype.forceQuirks || !doctype.hasName || doctype.name != "html") return QuirksMode::Quirks;
  // A missing identifier becomes an empty string, which fails the prefix tests below. The has
  // flags are still needed to tell a missing identifier from one that is present but empty.
  const std::string publicId = doctype.hasPublicId ? lowered(doctype.publicId) : std::string();
  const std::string systemId = doctype.hasSystemId ? lowered(doctype.systemId) : std::string();
  if (doctype.hasPublicId) {
    // These three must match as a whole. As a prefix, "html" would also catch longer identifiers
    // that merely begin that way.
    if (publicId == "-//w3o//dtd w3 html strict 3.0//en//" ||
        publicId == "-/w3c/dtd html 4.0 transitional/en" || publicId == "html") {
      return QuirksMode::Quirks;
    }
    // The prefixes end in "//", which keeps versions apart: "-//w3c//dtd html 4.01//en" does not
    // start with "-//w3c//dtd html 4.0 transitional//", since a '1' stands where the space should
    // be.
    if (std::any_of(kQuirksPublicPrefixes.begin(), kQuirksPublicPrefixes.end(),
                    [&publicId](std::string_view prefix) { return publicId.starts_with(prefix); })) {
      return QuirksMode::Quirks;
    }
  }
  // This test applies whatever the public identifier is, even when there is none.
  if (doctype.hasSystemId && systemId == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") {
    return QuirksMode::Quirks;
  }
  // Kept in a variable because the same two prefixes give full or limited quirks, depending on the
  // system identifier.
  const bool html401 = publicId.starts_with("-//w3c//dtd html 4.01 frameset//") ||
                       publicId.starts_with("-//w3c//dtd html 4.01 transitional//");
  // The flag is tested and not the text, so a system identifier that is present but empty leads to
  // limited quirks.
  if (html401 && !doctype.hasSystemId) return QuirksMode::Quirks;
  // The XHTML 1.0 prefixes give limited quirks with or without a system identifier.
  if (publicId.starts_with("-//w3c//dtd xhtml 1.0 frameset//") ||
      publicId.starts_with("-//w3c//dtd xhtml 1.0 transitional//")) {
    return QuirksMode::LimitedQuirks;
  }
  if (html401) return QuirksMode::LimitedQuirks;
  // A plain html doctype without identifiers ends up here.
  return QuirksMode::NoQuirks;
}

}  // namespace zarn::html
