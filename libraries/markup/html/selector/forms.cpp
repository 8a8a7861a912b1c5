// Form-control states: checkedness and selectedness, defaults, disabled and
// read-only controls, required and optional ones, shown placeholders, range
// limits and validity. Values are those of the attributes (nothing is
// typed in) after the sanitising a browser applies on load.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "libraries/markup/html/selector/states.h"
#include "libraries/markup/html/selector/tree.h"

namespace zarn::css {
namespace {

using html::HtmlNode;
using html::Tag;

enum class InputType : std::uint8_t {
  Text,
  Search,
  Tel,
  Url,
  Email,
  Password,
  Date,
  Month,
  Week,
  Time,
  DatetimeLocal,
  Number,
  Range,
  Color,
  Checkbox,
  Radio,
  File,
  Submit,
  Image,
  Reset,
  Button,
  Hidden,
};

struct TypeName {
  std::string_view name;
  InputType type;
};

constexpr TypeName kInputTypes[] = {
    {"text", InputType::Text},         {"search", InputType::Search},
    {"tel", InputType::Tel},           {"url", InputType::Url},
    {"email", InputType::Email},       {"password", InputType::Password},
    {"date", InputType::Date},         {"month", InputType::Month},
    {"week", InputType::Week},         {"time", InputType::Time},
    {"datetime-local", InputType::DatetimeLocal}, {"number", InputType::Number},
    {"range", InputType::Range},       {"color", InputType::Color},
    {"checkbox", InputType::Checkbox}, {"radio", InputType::Radio},
    {"file", InputType::File},         {"submit", InputType::Submit},
    {"image", InputType::Image},       {"reset", InputType::Reset},
    {"button", InputType::Button},     {"hidden", InputType::Hidden},
};

// An unknown or missing type is text.
InputType inputType(const HtmlNode& input) {
  const std::optional<std::string_view> type = attributeValue(input, "type");
  if (!type) return InputType::Text;
  for (const TypeName& entry : kInputTypes) {
    if (equalsIgnoreCase(*type, entry.name)) return entry.type;
  }
  return InputType::Text;
}

bool isTextLike(InputType type) { return type <= InputType::Password; }
bool isSteppable(InputType type) { return type >= InputType::Date && type <= InputType::Range; }
bool readonlyApplies(InputType type) { return type <= InputType::Number; }
bool requiredApplies(InputType type) {
  return readonlyApplies(type) || type == InputType::Checkbox || type == InputType::Radio ||
         type == InputType::File;
}
bool placeholderApplies(InputType type) { return isTextLike(type) || type == InputType::Number; }

// --- The tree a control lives in ---------------------------------------

// The node whose subtree is the element's tree: the document node, or the
// template whose contents hold the element.
const HtmlNode& treeContainer(const HtmlNode& element) {
  const HtmlNode* node = &element;
  while (node->parent() != nullptr && !isTemplate(*node->parent())) node = node->parent();
  return node->parent() != nullptr ? *node->parent() : *node;
}

// Calls `visit` with every element of the element's tree in document order
// until it returns true; whether one did.
template <class Visit>
bool anyInTree(const HtmlNode& element, Visit visit) {
  const HtmlNode& container = treeContainer(element);
  for (const HtmlNode* node = container.firstChild(); node != nullptr; node = nextInScope(node, &container)) {
    if (node->IsElement() && visit(*node)) return true;
  }
  return false;
}

bool hasAncestor(const HtmlNode& element, Tag tag) {
  for (const HtmlNode* node = parentElement(element); node != nullptr; node = parentElement(*node)) {
    if (node->IsHtml(tag)) return true;
  }
  return false;
}

// The form a control belongs to: the one its form attribute names by id,
// or else its nearest form ancestor.
const HtmlNode* formOwner(const HtmlNode& element) {
  if (const std::optional<std::string_view> id = attributeValue(element, "form")) {
    const HtmlNode* named = nullptr;
    anyInTree(element, [&](const HtmlNode& node) {
      if (attributeValue(node, "id") != id) return false;
      named = &node;
      return true;
    });
    return named != nullptr && named->IsHtml(Tag::Form) ? named : nullptr;
  }
  for (const HtmlNode* node = parentElement(element); node != nullptr; node = parentElement(*node)) {
    if (node->IsHtml(Tag::Form)) return node;
  }
  return nullptr;
}

bool isRadio(const HtmlNode& element) {
  return element.IsHtml(Tag::Input) && inputType(element) == InputType::Radio;
}

// Calls `visit` with every radio button of the group of `radio` (itself
// included) until it returns true: the radios of its tree with the same
// non-empty name and the same form owner.
template <class Visit>
bool anyInRadioGroup(const HtmlNode& radio, Visit visit) {
  const std::optional<std::string_view> name = attributeValue(radio, "name");
  if (!name || name->empty()) return visit(radio);
  const HtmlNode* owner = formOwner(radio);
  const std::optional<std::string_view> form = attributeValue(radio, "form");
  // Two radios naming the same form have the same owner without looking
  // the form up again.
  const auto sameOwner = [&](const HtmlNode& node) {
    return (form && attributeValue(node, "form") == form) || formOwner(node) == owner;
  };
  return anyInTree(radio, [&](const HtmlNode& node) {
    return isRadio(node) && attributeValue(node, "name") == name && sameOwner(node) && visit(node);
  });
}

// --- Selects and options -----------------------------------------------

const HtmlNode* owningSelect(const HtmlNode& option) {
  for (const HtmlNode* node = parentElement(option); node != nullptr; node = parentElement(*node)) {
    if (node->IsHtml(Tag::Select)) return node;
    if (node->IsHtml(Tag::Datalist) || node->IsHtml(Tag::Option)) return nullptr;
  }
  return nullptr;
}

// Calls `visit` with the options of the select's list in tree order (its
// option descendants outside nested selects and datalists) until it
// returns true.
template <class Visit>
bool anyOption(const HtmlNode& select, Visit visit) {
  for (const HtmlNode* node = firstChild(select); node != nullptr;) {
    const bool skip = node->IsHtml(Tag::Select) || node->IsHtml(Tag::Datalist) || node->IsHtml(Tag::Option);
    if (node->IsHtml(Tag::Option) && visit(*node)) return true;
    node = nextInScope(node, &select, skip);
  }
  return false;
}

// Digits after optional white space and '+': the rules for non-negative
// integers; nullopt when there are none.
std::optional<std::int64_t> nonNegativeInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isAsciiWhitespace(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  std::int64_t value = 0;
  const std::size_t start = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1LL << 40);
  }
  if (i == start) return std::nullopt;
  return value;
}

// An option disabled by its own attribute or its group's (not by its
// select): the one a drop-down passes over when it picks its default.
bool optionDisabledItself(const HtmlNode& option) {
  if (hasAttribute(option, "disabled")) return true;
  const HtmlNode* parent = parentElement(option);
  return parent != nullptr && parent->IsHtml(Tag::Optgroup) && hasAttribute(*parent, "disabled");
}

// A drop-down select (one choice, one row shown) always has an option
// selected when it has any that is not disabled.
bool isDropDown(const HtmlNode& select) {
  if (hasAttribute(select, "multiple")) return false;
  const std::optional<std::string_view> size = attributeValue(select, "size");
  const std::optional<std::int64_t> rows = size ? nonNegativeInteger(*size) : std::nullopt;
  return !rows || *rows <= 1;
}

// The option a single-choice select shows as selected: the last with the
// selected attribute, or for a drop-down the first that is not disabled.
const HtmlNode* selectedOption(const HtmlNode& select) {
  const HtmlNode* last = nullptr;
  const HtmlNode* firstEnabled = nullptr;
  anyOption(select, [&](const HtmlNode& option) {
    if (hasAttribute(option, "selected")) last = &option;
    if (firstEnabled == nullptr && !optionDisabledItself(option)) firstEnabled = &option;
    return false;
  });
  if (last != nullptr) return last;
  return isDropDown(select) ? firstEnabled : nullptr;
}

bool isSelected(const HtmlNode& option) {
  const HtmlNode* select = owningSelect(option);
  if (select == nullptr || hasAttribute(*select, "multiple")) return hasAttribute(option, "selected");
  return selectedOption(*select) == &option;
}

// The text of an element's text descendants, whitespace-collapsed, is
// empty.
bool hasOnlyWhitespaceText(const HtmlNode& element) {
  for (const HtmlNode* node = firstChild(element); node != nullptr; node = nextInScope(node, &element)) {
    if (!node->IsText()) continue;
    for (char c : node->data()) {
      if (!isAsciiWhitespace(c)) return false;
    }
  }
  return true;
}

// The first option of a required drop-down, when it is a child of the
// select and has the empty value: choosing it counts as choosing nothing.
bool isPlaceholderLabel(const HtmlNode& select, const HtmlNode& option) {
  if (!hasAttribute(select, "required") || !isDropDown(select) || option.parent() != &select) return false;
  const HtmlNode* first = nullptr;
  anyOption(select, [&](const HtmlNode& candidate) {
    first = &candidate;
    return true;
  });
  if (first != &option) return false;
  const std::optional<std::string_view> value = attributeValue(option, "value");
  return value ? value->empty() : hasOnlyWhitespaceText(option);
}

// --- Values --------------------------------------------------------------

bool isNewline(char c) { return c == '\n' || c == '\r'; }

bool textAreaEmpty(const HtmlNode& textarea) {
  for (const HtmlNode* child = textarea.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->IsText() && !child->data().empty()) return false;
  }
  return true;
}

// The value with its line breaks taken out, and for URLs and e-mail
// addresses trimmed: the view from the first to the last byte kept.
std::string_view trimmedValue(std::string_view value, InputType type) {
  if (type == InputType::Url || type == InputType::Email) {
    const auto kept = [](char c) { return !isAsciiWhitespace(c); };
    const auto first = std::find_if(value.begin(), value.end(), kept);
    const auto last = std::find_if(value.rbegin(), value.rend(), kept).base();
    return first < last ? std::string_view(first, last) : std::string_view();
  }
  return value;
}

bool valueEmpty(std::string_view value, InputType type) {
  return std::all_of(value.begin(), value.end(), [&](char c) {
    return isNewline(c) || ((type == InputType::Url || type == InputType::Email) && isAsciiWhitespace(c));
  });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A valid floating-point number: -?(D+|D*.D+)([eE][+-]?D+)?
std::optional<double> parseNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  bool any = i > digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t fraction = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == fraction) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == exponent) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads exactly `count` digits (at least `count` when `atLeast`).
std::optional<std::int64_t> digits(std::string_view text, std::size_t& i, std::size_t count, bool atLeast = false) {
  const std::size_t start = i;
  std::int64_t value = 0;
  while (i < text.size() && isDigit(text[i]) && (atLeast || i - start < count) && i - start < 12) {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i - start < count) return std::nullopt;
  return value;
}

bool expectChar(std::string_view text, std::size_t& i, char c) {
  if (i >= text.size() || text[i] != c) return false;
  ++i;
  return true;
}

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int64_t daysInMonth(std::int64_t year, std::int64_t month) {
  constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

constexpr double kMsPerDay = 86400000.0;

// YYYY-MM, the year of four or more digits and above zero.
bool parseYearMonth(std::string_view text, std::size_t& i, std::int64_t& year, std::int64_t& month) {
  const std::optional<std::int64_t> y = digits(text, i, 4, true);
  if (!y || *y < 1 || !expectChar(text, i, '-')) return false;
  const std::optional<std::int64_t> m = digits(text, i, 2);
  if (!m || *m < 1 || *m > 12) return false;
  year = *y;
  month = *m;
  return true;
}

std::optional<double> parseDateAt(std::string_view text, std::size_t& i) {
  std::int64_t year = 0;
  std::int64_t month = 0;
  if (!parseYearMonth(text, i, year, month) || !expectChar(text, i, '-')) return std::nullopt;
  const std::optional<std::int64_t> day = digits(text, i, 2);
  if (!day || *day < 1 || *day > daysInMonth(year, month)) return std::nullopt;
  return static_cast<double>(daysFromCivil(year, month, *day)) * kMsPerDay;
}

// HH:MM, then optionally :SS and a fraction; milliseconds since midnight.
std::optional<double> parseTimeAt(std::string_view text, std::size_t& i) {
  const std::optional<std::int64_t> hour = digits(text, i, 2);
  if (!hour || *hour > 23 || !expectChar(text, i, ':')) return std::nullopt;
  const std::optional<std::int64_t> minute = digits(text, i, 2);
  if (!minute || *minute > 59) return std::nullopt;
  double ms = static_cast<double>(*hour * 3600000 + *minute * 60000);
  if (i < text.size() && text[i] == ':') {
    ++i;
    const std::optional<std::int64_t> second = digits(text, i, 2);
    if (!second || *second > 59) return std::nullopt;
    ms += static_cast<double>(*second * 1000);
    if (i < text.size() && text[i] == '.') {
      ++i;
      const std::size_t start = i;
      double scale = 100;
      while (i < text.size() && isDigit(text[i]) && i - start < 3) {
        ms += (text[i] - '0') * scale;
        scale /= 10;
        ++i;
      }
      if (i == start) return std::nullopt;
    }
  }
  return ms;
}

// The value of a date or time type as a number: milliseconds (months for
// the month type) from the start of 1970.
std::optional<double> parseTyped(std::string_view text, InputType type) {
  std::size_t i = 0;
  std::optional<double> value;
  switch (type) {
    case InputType::Number:
    case InputType::Range:
      return parseNumber(text);
    case InputType::Date:
      value = parseDateAt(text, i);
      break;
    case InputType::Month: {
      std::int64_t year = 0;
      std::int64_t month = 0;
      if (parseYearMonth(text, i, year, month)) value = static_cast<double>((year - 1970) * 12 + month - 1);
      break;
    }
    case InputType::Week: {
      const std::optional<std::int64_t> year = digits(text, i, 4, true);
      if (!year || *year < 1 || !expectChar(text, i, '-') || !expectChar(text, i, 'W')) return std::nullopt;
      const std::optional<std::int64_t> week = digits(text, i, 2);
      // Thursday of week 1 lies in January 4th's week; a year has 53 weeks
      // when it starts on a Thursday, or on a Wednesday in a leap year.
      const std::int64_t january1 = daysFromCivil(*year, 1, 1);
      const std::int64_t weekday = ((january1 % 7) + 7 + 3) % 7;  // 0 = Monday
      const bool longYear = weekday == 3 || (weekday == 2 && isLeapYear(*year));
      if (!week || *week < 1 || *week > (longYear ? 53 : 52)) return std::nullopt;
      const std::int64_t january4 = january1 + 3;
      const std::int64_t monday = january4 - (((january4 % 7) + 7 + 3) % 7);
      value = static_cast<double>(monday + (*week - 1) * 7) * kMsPerDay;
      break;
    }
    case InputType::Time:
      value = parseTimeAt(text, i);
      break;
    case InputType::DatetimeLocal: {
      const std::optional<double> date = parseDateAt(text, i);
      if (!date || i >= text.size() || (text[i] != 'T' && text[i] != ' ')) return std::nullopt;
      ++i;
      const std::optional<double> time = parseTimeAt(text, i);
      if (time) value = *date + *time;
      break;
    }
    default:
      return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return value;
}

// The numeric view of a steppable input: value, limits and step.
struct Steps {
  std::optional<double> value;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;  // none for step="any"
  double base = 0;
};

Steps stepsOf(const HtmlNode& input, InputType type) {
  Steps steps;
  const auto read = [&](std::string_view name) -> std::optional<double> {
    const std::optional<std::string_view> text = attributeValue(input, name);
    return text ? parseTyped(*text, type) : std::nullopt;
  };
  steps.value = read("value");
  steps.min = read("min");
  steps.max = read("max");
  if (type == InputType::Range) {
    if (!steps.min) steps.min = 0;
    if (!steps.max) steps.max = std::max(100.0, *steps.min);
  }
  double scale = 1;
  double defaultStep = 1;
  switch (type) {
    case InputType::Date:
      scale = kMsPerDay;
      break;
    case InputType::Week:
      scale = 7 * kMsPerDay;
      steps.base = -259200000;  // Monday 1969-12-29
      break;
    case InputType::Time:
    case InputType::DatetimeLocal:
      scale = 1000;
      defaultStep = 60;
      break;
    default:
      break;
  }
  const std::optional<std::string_view> step = attributeValue(input, "step");
  if (step && equalsIgnoreCase(*step, "any")) {
    steps.step.reset();
  } else {
    const std::optional<double> parsed = step ? parseNumber(*step) : std::nullopt;
    steps.step = (parsed && *parsed > 0 ? *parsed : defaultStep) * scale;
  }
  if (steps.min) {
    steps.base = *steps.min;
  } else if (steps.value) {
    steps.base = *steps.value;
  }
  return steps;
}

bool underflows(const Steps& steps) { return steps.min && steps.value && *steps.value < *steps.min; }
bool overflows(const Steps& steps) { return steps.max && steps.value && *steps.value > *steps.max; }

// Outside the limits; a time range whose maximum lies before its minimum
// wraps around midnight and is left only between the two.
bool outOfRange(const Steps& steps, InputType type) {
  if (type == InputType::Time && steps.min && steps.max && *steps.max < *steps.min) {
    return underflows(steps) && overflows(steps);
  }
  return underflows(steps) || overflows(steps);
}

bool stepMismatch(const Steps& steps) {
  if (!steps.step || !steps.value) return false;
  const double steps_ = (*steps.value - steps.base) / *steps.step;
  return std::abs(steps_ - std::round(steps_)) > 1e-9 * std::max(1.0, std::abs(steps_));
}

// --- E-mail addresses and URLs -------------------------------------------

bool isAsciiAlphanumeric(char c) { return isDigit(c) || (lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z'); }

// Domain bytes: letters, digits, and the bytes of non-ASCII characters
// (an internationalised name is valid once converted).
bool isLabelChar(char c) { return isAsciiAlphanumeric(c) || static_cast<unsigned char>(c) >= 0x80; }

bool isValidEmail(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  constexpr std::string_view kLocalSymbols = ".!#$%&'*+/=?^_`{|}~-";
  for (char c : address.substr(0, at)) {
    if (!isAsciiAlphanumeric(c) && kLocalSymbols.find(c) == std::string_view::npos) return false;
  }
  std::string_view domain = address.substr(at + 1);
  if (domain.empty()) return false;
  while (true) {
    const std::size_t dot = domain.find('.');
    const std::string_view label = domain.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!isLabelChar(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    domain = domain.substr(dot + 1);
  }
}

bool isValidEmailValue(std::string_view value, bool multiple) {
  if (!multiple) return isValidEmail(value);
  while (true) {
    const std::size_t comma = value.find(',');
    if (!isValidEmail(trimmedValue(value.substr(0, comma), InputType::Email))) return false;
    if (comma == std::string_view::npos) return true;
    value = value.substr(comma + 1);
  }
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  const char lower = lowerAscii(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// An IPv4 address in any of the forms URLs accept: one to four numbers,
// decimal, octal or hexadecimal, the last filling the bytes left.
bool isValidIpv4(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  int parts = 0;
  double last = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && lowerAscii(part[1]) == 'x') {
      base = 16;
      part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
      base = 8;
      part.remove_prefix(1);
    }
    if (part.empty() && base == 10) return false;
    double value = 0;
    for (char c : part) {
      const int digit = hexValue(c);
      if (digit < 0 || digit >= base) return false;
      value = value * base + digit;
    }
    ++parts;
    if (parts > 4) return false;
    if (dot == std::string_view::npos) {
      last = value;
      break;
    }
    if (value > 255) return false;
    host = host.substr(dot + 1);
  }
  return last < std::pow(256.0, 5 - parts);
}

// Whether the last label of a host is a number: then the host must be an
// IPv4 address.
bool endsInNumber(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string_view label = host.substr(host.rfind('.') + 1);
  if (label.empty()) return false;
  if (std::all_of(label.begin(), label.end(), isDigit)) return true;
  return label.size() >= 2 && label[0] == '0' && lowerAscii(label[1]) == 'x' &&
         std::all_of(label.begin() + 2, label.end(), [](char c) { return hexValue(c) >= 0; });
}

bool isValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.find(':') == std::string_view::npos) return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](char c) { return hexValue(c) >= 0 || c == ':' || c == '.'; });
  }
  // Percent escapes must be whole; what they encode is not checked again.
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '%') continue;
    if (i + 2 >= host.size() || hexValue(host[i + 1]) < 0 || hexValue(host[i + 2]) < 0) return false;
  }
  constexpr std::string_view kForbidden = "<>^|[]";
  if (host.find_first_of(kForbidden) != std::string_view::npos) return false;
  return !endsInNumber(host) || isValidIpv4(host);
}

// An absolute URL: a scheme and, for the schemes with hosts, a valid host
// and a port of digits.
bool isValidAbsoluteUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || lowerAscii(url[0]) < 'a' || lowerAscii(url[0]) > 'z') {
    return false;
  }
  const std::string_view scheme = url.substr(0, colon);
  for (char c : scheme) {
    if (!isAsciiAlphanumeric(c) && c != '+' && c != '-' && c != '.') return false;
  }
  constexpr std::string_view kSpecial[] = {"http", "https", "ws", "wss", "ftp"};
  if (std::none_of(std::begin(kSpecial), std::end(kSpecial),
                   [&](std::string_view s) { return equalsIgnoreCase(s, scheme); })) {
    return true;
  }
  std::string_view rest = url.substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (const std::size_t portAt = authority.rfind(':');
      portAt != std::string_view::npos && authority.find(']', portAt) == std::string_view::npos) {
    host = authority.substr(0, portAt);
    const std::string_view port = authority.substr(portAt + 1);
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit)) return false;
    std::size_t i = 0;
    const std::optional<std::int64_t> number = port.empty() ? std::nullopt : digits(port, i, 1, true);
    if (number && *number > 65535) return false;
  }
  return isValidHost(host);
}

// --- Constraint validation -------------------------------------------------

bool isSubmitButton(const HtmlNode& element) {
  if (element.IsHtml(Tag::Button)) {
    const std::optional<std::string_view> type = attributeValue(element, "type");
    return !type || (!equalsIgnoreCase(*type, "reset") && !equalsIgnoreCase(*type, "button"));
  }
  if (!element.IsHtml(Tag::Input)) return false;
  const InputType type = inputType(element);
  return type == InputType::Submit || type == InputType::Image;
}

// Whether the element takes part in constraint validation.
bool willValidate(const HtmlNode& element) {
  if (element.ns() != html::Namespace::Html || !element.IsElement()) return false;
  switch (element.tag()) {
    case Tag::Input: {
      const InputType type = inputType(element);
      if (type == InputType::Hidden || type == InputType::Reset || type == InputType::Button ||
          type == InputType::Image) {
        return false;
      }
      if (readonlyApplies(type) && hasAttribute(element, "readonly")) return false;
      break;
    }
    case Tag::Button:
      if (!isSubmitButton(element)) return false;
      break;
    case Tag::Textarea:
      if (hasAttribute(element, "readonly")) return false;
      break;
    case Tag::Select:
      break;
    default:
      return false;
  }
  return !isDisabled(element) && !hasAncestor(element, Tag::Datalist);
}

bool inputSatisfiesConstraints(const HtmlNode& input) {
  const InputType type = inputType(input);
  const std::string_view raw = attributeValue(input, "value").value_or("");
  const bool required = requiredApplies(type) && hasAttribute(input, "required");
  switch (type) {
    case InputType::Checkbox:
      return !required || hasAttribute(input, "checked");
    case InputType::Radio: {
      bool anyRequired = false;
      bool anyChecked = false;
      anyInRadioGroup(input, [&](const HtmlNode& radio) {
        anyRequired = anyRequired || hasAttribute(radio, "required");
        anyChecked = anyChecked || hasAttribute(radio, "checked");
        return false;
      });
      return !anyRequired || anyChecked;
    }
    case InputType::File:
      return !required;
    default:
      break;
  }
  if (isTextLike(type)) {
    if (valueEmpty(raw, type)) return !required;
    // Line breaks never reach the value; an address with one inside is
    // judged without it, which cannot make it valid.
    const std::string_view value = trimmedValue(raw, type);
    if (type == InputType::Email) return isValidEmailValue(value, hasAttribute(input, "multiple"));
    if (type == InputType::Url) return isValidAbsoluteUrl(value);
    return true;
  }
  if (isSteppable(type) && type != InputType::Range) {
    const Steps steps = stepsOf(input, type);
    if (!steps.value) return !required;
    return !outOfRange(steps, type) && !stepMismatch(steps);
  }
  return true;
}

bool satisfiesConstraints(const HtmlNode& element) {
  switch (element.tag()) {
    case Tag::Input:
      return inputSatisfiesConstraints(element);
    case Tag::Textarea:
      return !hasAttribute(element, "required") || !textAreaEmpty(element);
    case Tag::Select: {
      if (!hasAttribute(element, "required")) return true;
      if (hasAttribute(element, "multiple")) {
        return anyOption(element, [](const HtmlNode& option) { return hasAttribute(option, "selected"); });
      }
      const HtmlNode* selected = selectedOption(element);
      return selected != nullptr && !isPlaceholderLabel(element, *selected);
    }
    default:
      return true;
  }
}

// A form or fieldset is invalid when a control it holds is.
bool holdsInvalidControl(const HtmlNode& element) {
  if (element.IsHtml(Tag::Fieldset)) {
    for (const HtmlNode* node = firstChild(element); node != nullptr; node = nextInScope(node, &element)) {
      if (node->IsElement() && willValidate(*node) && !satisfiesConstraints(*node)) return true;
    }
    return false;
  }
  return anyInTree(element, [&](const HtmlNode& node) {
    return willValidate(node) && formOwner(node) == &element && !satisfiesConstraints(node);
  });
}

bool canBeDisabled(const HtmlNode& element) {
  if (!element.IsElement() || element.ns() != html::Namespace::Html) return false;
  switch (element.tag()) {
    case Tag::Button:
    case Tag::Input:
    case Tag::Select:
    case Tag::Textarea:
    case Tag::Fieldset:
    case Tag::Optgroup:
    case Tag::Option:
      return true;
    default:
      return false;
  }
}

const HtmlNode* firstLegendChild(const HtmlNode& fieldset) {
  for (const HtmlNode* child = fieldset.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->IsHtml(Tag::Legend)) return child;
  }
  return nullptr;
}

// Inside a fieldset with the disabled attribute, other than through that
// fieldset's first legend child.
bool insideDisabledFieldset(const HtmlNode& element) {
  const HtmlNode* child = &element;
  for (const HtmlNode* ancestor = parentElement(element); ancestor != nullptr;
       child = ancestor, ancestor = parentElement(*ancestor)) {
    if (ancestor->IsHtml(Tag::Fieldset) && hasAttribute(*ancestor, "disabled") &&
        child != firstLegendChild(*ancestor)) {
      return true;
    }
  }
  return false;
}

// Whether the element is editable text: an editing host (contenteditable
// true, empty or plaintext-only) or inside one, up to a contenteditable
// false.
bool isEditable(const HtmlNode& element) {
  for (const HtmlNode* node = &element; node != nullptr; node = parentElement(*node)) {
    if (node->ns() != html::Namespace::Html) continue;
    const std::optional<std::string_view> state = attributeValue(*node, "contenteditable");
    if (!state) continue;
    if (state->empty() || equalsIgnoreCase(*state, "true") || equalsIgnoreCase(*state, "plaintext-only")) {
      return true;
    }
    if (equalsIgnoreCase(*state, "false")) return false;
  }
  return false;
}

}  // namespace

bool isDisabled(const HtmlNode& element) {
  if (!canBeDisabled(element)) return false;
  if (hasAttribute(element, "disabled")) return true;
  switch (element.tag()) {
    case Tag::Optgroup:
    case Tag::Option: {
      // Options and groups of a disabled select are disabled too, as in
      // browsers.
      if (element.tag() == Tag::Option && optionDisabledItself(element)) return true;
      const HtmlNode* select = owningSelect(element);
      return select != nullptr && isDisabled(*select);
    }
    default:
      return insideDisabledFieldset(element);
  }
}

bool isEnabled(const HtmlNode& element) { return canBeDisabled(element) && !isDisabled(element); }

bool isChecked(const HtmlNode& element) {
  if (element.IsHtml(Tag::Option)) return isSelected(element);
  if (!element.IsHtml(Tag::Input) || !hasAttribute(element, "checked")) return false;
  switch (inputType(element)) {
    case InputType::Checkbox:
      return true;
    case InputType::Radio: {
      // Of the radios of a group with the checked attribute, the last one
      // the parser inserted stays checked.
      bool after = false;
      return !anyInRadioGroup(element, [&](const HtmlNode& radio) {
        if (&radio == &element) {
          after = true;
          return false;
        }
        return after && hasAttribute(radio, "checked");
      });
    }
    default:
      return false;
  }
}

bool isDefault(const HtmlNode& element) {
  if (element.IsHtml(Tag::Option)) return hasAttribute(element, "selected");
  if (element.IsHtml(Tag::Input)) {
    const InputType type = inputType(element);
    if (type == InputType::Checkbox || type == InputType::Radio) return hasAttribute(element, "checked");
  }
  if (!isSubmitButton(element)) return false;
  // The first submit button of its form.
  const HtmlNode* owner = formOwner(element);
  if (owner == nullptr) return false;
  const HtmlNode* first = nullptr;
  anyInTree(element, [&](const HtmlNode& node) {
    if (!isSubmitButton(node) || formOwner(node) != owner) return false;
    first = &node;
    return true;
  });
  return first == &element;
}

bool isIndeterminate(const HtmlNode& element) {
  if (element.IsHtml(Tag::Progress)) return !hasAttribute(element, "value");
  if (!isRadio(element)) return false;
  return !anyInRadioGroup(element, [](const HtmlNode& radio) { return hasAttribute(radio, "checked"); });
}

bool isReadOnly(const HtmlNode& element) { return element.ns() == html::Namespace::Html && !isReadWrite(element); }

bool isReadWrite(const HtmlNode& element) {
  if (element.IsHtml(Tag::Input)) {
    return readonlyApplies(inputType(element)) && !hasAttribute(element, "readonly") && !isDisabled(element);
  }
  if (element.IsHtml(Tag::Textarea)) return !hasAttribute(element, "readonly") && !isDisabled(element);
  return isEditable(element);
}

bool isRequired(const HtmlNode& element) {
  if (element.IsHtml(Tag::Input)) return requiredApplies(inputType(element)) && hasAttribute(element, "required");
  return (element.IsHtml(Tag::Select) || element.IsHtml(Tag::Textarea)) && hasAttribute(element, "required");
}

bool isOptional(const HtmlNode& element) {
  const bool control = element.IsHtml(Tag::Input) || element.IsHtml(Tag::Select) ||
                       element.IsHtml(Tag::Textarea) || element.IsHtml(Tag::Button);
  return control && !isRequired(element);
}

bool isPlaceholderShown(const HtmlNode& element) {
  if (!hasAttribute(element, "placeholder")) return false;
  if (element.IsHtml(Tag::Textarea)) return textAreaEmpty(element);
  if (!element.IsHtml(Tag::Input)) return false;
  const InputType type = inputType(element);
  if (!placeholderApplies(type)) return false;
  const std::string_view value = attributeValue(element, "value").value_or("");
  return type == InputType::Number ? !parseNumber(value) : valueEmpty(value, type);
}

bool isInRange(const HtmlNode& element) {
  if (!element.IsHtml(Tag::Input)) return false;
  const InputType type = inputType(element);
  if (!isSteppable(type) || !willValidate(element)) return false;
  const Steps steps = stepsOf(element, type);
  if (!steps.value || type == InputType::Range) return true;
  return (steps.min || steps.max) && !outOfRange(steps, type);
}

bool isOutOfRange(const HtmlNode& element) {
  if (!element.IsHtml(Tag::Input)) return false;
  const InputType type = inputType(element);
  if (!isSteppable(type) || type == InputType::Range || !willValidate(element)) return false;
  return outOfRange(stepsOf(element, type), type);
}

bool isValid(const HtmlNode& element) {
  if (element.IsHtml(Tag::Form) || element.IsHtml(Tag::Fieldset)) return !holdsInvalidControl(element);
  return willValidate(element) && satisfiesConstraints(element);
}

bool isInvalid(const HtmlNode& element) {
  if (element.IsHtml(Tag::Form) || element.IsHtml(Tag::Fieldset)) return holdsInvalidControl(element);
  return willValidate(element) && !satisfiesConstraints(element);
}

}  // namespace zarn::css
