// SVG and MathML content: the rules for tokens in foreign content, and the
// tag and attribute name adjustments of foreign elements.
#include <algorithm>
#include <array>

#include "libraries/markup/html/parser/tree-builder.h"

namespace zarn::html {
namespace {

// Lets SVG and MathML tokens build elements whose names and attributes keep the case and
// namespaces of those vocabularies. foreignContent takes a token first: it either consumes it and
// returns true, or returns false so that the caller can apply the HTML rules. Start tags go on to
// insertForeignElement, which looks names up in the constant tables and pushes the new element on
// open_. Tags that belong to HTML first pop open_ back to a node where HTML content may stand, and
// only then return false. The two name tables must stay sorted, because the lookup is a binary
// search.
struct NamePair {
  std::string_view from;
  std::string_view to;
};

// Lower-case SVG element names and their case in the SVG vocabulary, in
// byte order of the lower-case name.
constexpr std::array<NamePair, 37> kSvgTagNames = {{
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
}};

// SVG attribute names, likewise.
constexpr std::array<NamePair, 58> kSvgAttributeNames = {{
    {"attributename", "attributeName"},
    {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"},
    {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"},
    {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"},
    {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"},
    {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"},
    {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"},
    {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"},
    {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"},
    {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"},
    {"patternunits", "patternUnits"},
    {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"},
    {"pointsatz", "pointsAtZ"},
    {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"},
    {"primitiveunits", "primitiveUnits"},
    {"refx", "refX"},
    {"refy", "refY"},
    {"repeatcount", "repeatCount"},
    {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"},
    {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"},
    {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"},
    {"startoffset", "startOffset"},
    {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"},
    {"surfacescale", "surfaceScale"},
    {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"},
    {"targetx", "targetX"},
    {"targety", "targetY"},
    {"textlength", "textLength"},
    {"viewbox", "viewBox"},
    {"viewtarget", "viewTarget"},
    {"xchannelselector", "xChannelSelector"},
    {"ychannelselector", "yChannelSelector"},
    {"zoomandpan", "zoomAndPan"},
}};

// A prefixed name as written in the markup, with the namespace and local name it is split into.
struct ForeignAttribute {
  std::string_view name;
  AttributeNamespace ns;
  std::string_view local;
};

// Searched from front to back by whole name, so the order is free here, unlike in the name tables.
// "xmlns" has no prefix and keeps its whole name as the local part.
constexpr std::array<ForeignAttribute, 11> kForeignAttributes = {{
    {"xlink:actuate", AttributeNamespace::XLink, "actuate"},
    {"xlink:arcrole", AttributeNamespace::XLink, "arcrole"},
    {"xlink:href", AttributeNamespace::XLink, "href"},
    {"xlink:role", AttributeNamespace::XLink, "role"},
    {"xlink:show", AttributeNamespace::XLink, "show"},
    {"xlink:title", AttributeNamespace::XLink, "title"},
    {"xlink:type", AttributeNamespace::XLink, "type"},
    {"xml:lang", AttributeNamespace::Xml, "lang"},
    {"xml:space", AttributeNamespace::Xml, "space"},
    {"xmlns", AttributeNamespace::Xmlns, "xmlns"},
    {"xmlns:xlink", AttributeNamespace::Xmlns, "xlink"},
}};

// Finds the first entry not below the name by binary search, then checks for equality, since that
// entry may be a different name. "viewbox" gives "viewBox"; "width" lands on "xchannelselector",
// fails the check and comes back unchanged. The result views either the table or the caller's own
// name, so it must not outlive the latter.
template <std::size_t N>
std::string_view adjusted(const std::array<NamePair, N>& table, std::string_view name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const NamePair& pair, std::string_view key) { return pair.from < key; });
  return it != table.end() && it->from == name ? it->to : name;
}

// Tells whether a start tag ends foreign content. The decision rests on the tag alone, except for
// font, which also depends on its attributes.
bool isBreakoutTag(const Token& token) {
  switch (token.tag) {
    case Tag::B:
    case Tag::Big:
    case Tag::Blockquote:
    case Tag::Body:
    case Tag::Br:
    case Tag::Center:
    case Tag::Code:
    case Tag::Dd:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Dt:
    case Tag::Em:
    case Tag::Embed:
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
    case Tag::Head:
    case Tag::Hr:
    case Tag::I:
    case Tag::Img:
    case Tag::Li:
    case Tag::Listing:
    case Tag::Menu:
    case Tag::Meta:
    case Tag::Nobr:
    case Tag::Ol:
    case Tag::P:
    case Tag::Pre:
    case Tag::Ruby:
    case Tag::S:
    case Tag::Small:
    case Tag::Span:
    case Tag::Strong:
    case Tag::Strike:
    case Tag::Sub:
    case Tag::Sup:
    case Tag::Table:
    case Tag::Tt:
    case Tag::U:
    case Tag::Ul:
    case Tag::Var:
      return true;
    case Tag::Font:
      // A font element may be meant for SVG, so it breaks out only with one of the three HTML
      // presentation attributes: <font size=2> does, <font id=a> does not.
      return std::any_of(token.attributes.begin(), token.attributes.end(), [](const LexAttribute& a) {
        return a.name == "color" || a.name == "face" || a.name == "size";
      });
    default:
      return false;
  }
}

// ASCII comparison that lowers the first argument only, so the second must already be in lower
// case. Adding 32 turns 'A' (65) into 'a' (97); bytes outside A to Z are compared as they are.
bool equalsLowered(std::string_view mixed, std::string_view lower) {
  if (mixed.size() != lower.size()) return false;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    char c = mixed[i] >= 'A' && mixed[i] <= 'Z' ? static_cast<char>(mixed[i] + 32) : mixed[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Tells where popping for a breakout must stop: at an HTML element, or at a foreign element that
// may hold HTML content.
bool isBreakoutBoundary(const HtmlNode* node) {
  if (node->ns() == Namespace::Html) return true;
  if (node->ns() == Namespace::MathMl) {
    switch (node->tag()) {
      case Tag::Mi:
      case Tag::Mo:
      case Tag::Mn:
      case Tag::Ms:
      case Tag::Mtext:
        return true;
      // annotation-xml qualifies by its encoding, matched without regard to ASCII case, so
      // "Text/HTML" counts as well.
      case Tag::AnnotationXml: {
        std::string_view encoding = node->AttributeOr("encoding");
        return equalsLowered(encoding, "text/html") || equalsLowered(encoding, "application/xhtml+xml");
      }
      default:
        return false;
    }
  }
  // Reached for nodes that are neither HTML nor MathML. The namespace has to be settled first,
  // because Tag::Title can also be an HTML element.
  return node->tag() == Tag::Foreignobject || node->tag() == Tag::Desc || node->tag() == Tag::Title;
}

}  // namespace

// Creates the element, fills in its attributes, and then places and pushes it. With onlyAddToStack
// the element goes on open_ but is not inserted into the tree here.
HtmlNode* TreeBuilder::insertForeignElement(const Token& token, Namespace ns, bool onlyAddToStack) {
  makeRoomForElement();
  std::string_view name = ns == Namespace::Svg ? adjusted(kSvgTagNames, token.name) : token.name;
  HtmlNode* element = document_.CreateElement(name, token.tag, ns);
  if (!token.attributes.empty()) {
    element->MutableAttributes().reserve(token.attributes.size());
    for (const LexAttribute& attribute : token.attributes) {
      std::string_view key = attribute.name;
      AttributeNamespace space = AttributeNamespace::None;
      // The case adjustment comes before the namespace split. MathML has a single name to adjust,
      // so it needs no table.
      if (ns == Namespace::Svg) {
        key = adjusted(kSvgAttributeNames, key);
      } else if (key == "definitionurl") {
        key = "definitionURL";
      }
      // A cheap prefix test that spares most attributes the scan; "xml" covers "xml:", "xmlns" and
      // "xmlns:". A name that passes but is not listed, such as "xml:base", keeps its full key and
      // no namespace.
      if (key.starts_with("xlink:") || key.starts_with("xml")) {
        for (const ForeignAttribute& foreign : kForeignAttributes) {
          if (foreign.name == key) {
            key = foreign.local;
            space = foreign.ns;
            break;
          }
        }
      }
      element->AppendAttribute(key, attribute.value, space);
    }
  }
  if (!onlyAddToStack) insertAt(appropriatePlace(), element);
  push(element);
  return element;
}

// Returns true when the token is finished, false when it still has to be handled under the HTML
// rules.
bool TreeBuilder::foreignContent(Token& token) {
  switch (token.type) {
    case TokenType::Character:
      if (token.chars == CharClass::Null) {
        std::string replacement;
        replacement.reserve(token.data.size() * 3);
        // One U+FFFD for each NUL byte, three bytes in UTF-8, hence the reserve of three times the
        // size. This branch leaves framesetOk_ unchanged.
        for (std::size_t i = 0; i < token.data.size(); ++i) replacement.append("\xEF\xBF\xBD");
        insertCharacters(replacement);
        return true;
      }
      insertCharacters(token.data);
      if (token.chars == CharClass::Other) framesetOk_ = false;
      return true;
    case TokenType::Comment:
      insertComment(token);
      return true;
    case TokenType::Doctype:
      return true;
    case TokenType::StartTag: {
      // The stack must be unwound before returning, or the HTML rules would insert the element
      // inside the foreign one.
      if (isBreakoutTag(token)) {
        while (!open_.empty() && !isBreakoutBoundary(currentNode())) pop();
        return false;
      }
      // The new element inherits the namespace of the adjusted current node, which is read before
      // the push changes the stack.
      const HtmlNode* adjustedNode = adjustedCurrentNode();
      insertForeignElement(token, adjustedNode->ns());
      // In foreign content a self-closing tag really closes its element, so <path/> takes no
      // children.
      if (token.selfClosing) pop();
      return true;
    }
    case TokenType::EndTag: {
      // </br> and </p> are the end tags that break out, in the same way as the start tags above.
      if (token.tag == Tag::Br || token.tag == Tag::P) {
        while (!open_.empty() && !isBreakoutBoundary(currentNode())) pop();
        return false;
      }
      // Walks down from the current node. With html, body, svg, g open, </svg> misses g, matches
      // svg and closes both; </div> matches neither and stops at svg, whose parent is HTML.
      for (std::size_t i = open_.size(); i-- > 0;) {
        HtmlNode* node = open_[i];
        // Tested before the name, so the bottom entry is not closed by an end tag here; the token
        // is dropped.
        if (i == 0) return true;
        if (equalsLowered(node->data(), token.name)) {
          popUntilNode(node);
          return true;
        }
        // The next entry down is HTML, so the foreign run is exhausted and the HTML rules must
        // look for the match.
        if (open_[i - 1]->ns() == Namespace::Html) return false;
      }
      return true;
    }
    case TokenType::EndOfFile:
      return false;
  }
  return true;
}

}  // namespace zarn::html
