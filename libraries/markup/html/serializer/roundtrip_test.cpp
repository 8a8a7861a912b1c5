// The round-trip property: parse, serialise, parse, serialise gives the
// first serialisation again. Checked over every input of the html5lib
// tree-construction vectors and over real pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"

namespace zarn::html {
namespace {

namespace fs = std::filesystem;

const fs::path kVectorDirectory =
    fs::path(ZARN_SOURCE_DIR) / "tests" / "html5lib-tests" / "tree-construction";

std::string renderParsed(std::string_view html) { return Render(*ParseDocument(html)->root()); }

// The text after one serialisation and after two; equal when the property holds.
std::pair<std::string, std::string> roundTrip(std::string_view html) {
  std::string once = renderParsed(html);
  std::string twice = renderParsed(once);
  return {std::move(once), std::move(twice)};
}

// The #data sections of a .dat file.
std::vector<std::string> dataSections(const std::string& content) {
  std::vector<std::string> sections;
  std::size_t pos = 0;
  std::string* current = nullptr;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    const std::string_view line(content.data() + pos, end - pos);
    if (line == "#data") {
      current = &sections.emplace_back();
    } else if (line.starts_with('#') && current != nullptr && line != "#data") {
      if (!current->empty() && current->back() == '\n') current->pop_back();
      current = nullptr;
    } else if (current != nullptr) {
      current->append(line);
      current->push_back('\n');
    }
    pos = end + 1;
  }
  return sections;
}

// "file.dat:index" of inputs on which the property cannot hold, one a line
// with its reason after " | ".
std::set<std::string> knownExceptions() {
  std::set<std::string> keys;
  Result<std::string> content = files::ReadFile("testdata/roundtrip-exceptions.txt");
  if (!content) return keys;
  std::size_t pos = 0;
  while (pos < content->size()) {
    std::size_t end = content->find('\n', pos);
    if (end == std::string::npos) end = content->size();
    const std::string line = content->substr(pos, end - pos);
    if (!line.empty() && line[0] != '#') keys.insert(line.substr(0, line.find(" | ")));
    pos = end + 1;
  }
  return keys;
}

TEST(RoundTripTest, Html5libTreeConstructionInputs) {
  if (!fs::is_directory(kVectorDirectory))
    GTEST_SKIP() << "html5lib vectors not found at " << kVectorDirectory;
  std::vector<fs::path> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kVectorDirectory)) {
    if (entry.path().extension() == ".dat") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  const std::set<std::string> exceptions = knownExceptions();
  std::set<std::string> unusedExceptions = exceptions;
  std::size_t checked = 0;
  for (const fs::path& path : paths) {
    Result<std::string> content = files::ReadFile(path.string());
    ASSERT_TRUE(content.has_value()) << content.error().message;
    const std::vector<std::string> inputs = dataSections(*content);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string key = fs::relative(path, kVectorDirectory).string() + ":" + std::to_string(i + 1);
      const auto [once, twice] = roundTrip(inputs[i]);
      if (exceptions.contains(key)) {
        unusedExceptions.erase(key);
        EXPECT_NE(once, twice) << key << " is listed as an exception but now holds";
        continue;
      }
      ++checked;
      EXPECT_EQ(once, twice) << key << "\ninput: " << inputs[i];
    }
  }
  EXPECT_GT(checked, 1000u);
  for (const std::string& key : unusedExceptions) ADD_FAILURE() << "exception " << key << " names no input";
}

TEST(RoundTripTest, RealPages) {
  std::vector<std::string> pages = {"testdata/page.html"};
  const fs::path examples = fs::path(ZARN_SOURCE_DIR) / "examples" / "site";
  if (fs::is_directory(examples)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(examples)) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path().string());
    }
  }
  for (const std::string& page : pages) {
    Result<std::string> content = files::ReadFile(page);
    ASSERT_TRUE(content.has_value()) << content.error().message;
    const auto [once, twice] = roundTrip(*content);
    EXPECT_EQ(once, twice) << page;
  }
}

// The copy of a select's chosen option in its selectedcontent is made again
// on every parse; parsing what a parse wrote must give the same copy, not
// a copy of the copy. Where the copy could not come back in place, it is
// not made.
TEST(RoundTripTest, SelectedContentCopies) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<select><option><p><selectedcontent></select>", "<selectedcontent></selectedcontent>"},
      {"<select><option><span><selectedcontent></span>a<option>b</select>",
       "<selectedcontent></selectedcontent>"},
      {"<select><button><selectedcontent></button><option><b>x</b> y<option>z</select>",
       "<selectedcontent><b>x</b> y</selectedcontent>"},
      {"<select><button><selectedcontent>old</selectedcontent></button><option selected><i>new</i></select>",
       "<selectedcontent><i>new</i></selectedcontent>"},
      {"<select><button><selectedcontent></button><option><button>", "<selectedcontent></selectedcontent>"},
      {"<select><button><selectedcontent></button><option><a href=x>link</a></select>",
       "<selectedcontent></selectedcontent>"},
      {"<select><selectedcontent><option>a<option>b</select>", "<selectedcontent><option>a</option>"},
      {"<select><button><selectedcontent></button><selectedcontent></selectedcontent><option>a</select>",
       "<button><selectedcontent>a</selectedcontent></button><selectedcontent></selectedcontent>"},
  };
  for (const auto& [html, copy] : cases) {
    const auto [once, twice] = roundTrip(html);
    EXPECT_NE(once.find(copy), std::string::npos) << html << "\n" << once;
    EXPECT_EQ(once, twice) << html;
  }
  // Twelve passes of a page as sync makes them leave it as it was.
  std::string page = renderParsed("<select><option><p><selectedcontent></select>");
  const std::string first = page;
  for (int pass = 0; pass < 12; ++pass) page = renderParsed(page);
  EXPECT_EQ(page, first);
}

TEST(RoundTripTest, SerialisedPageKeepsItsTextsAndLineFeeds) {
  // A page written in the serialiser's own form comes back unchanged,
  // including the line feeds that open pre and textarea content.
  const std::string page =
      "<!DOCTYPE html><html lang=\"de\"><head><title>A &amp; B</title>"
      "<script>if (a < b && c > \"d\") { x = '&amp;'; }</script><style>p > a { content: \"<\" }</style>"
      "</head><body><pre>\n\nfirst line</pre><textarea>\n\nnote</textarea><listing>\n\nx</listing>"
      "<noscript><p title=\"&#34;q&#34; &#39;s&#39;\">a &lt; b</p></noscript>"
      "<p>x&#13;y<br/><img src=\"a.png\" alt=\"\"/></p><!-- comment -->"
      "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#i\"></use></svg></body></html>";
  EXPECT_EQ(renderParsed(page), page);
}

}  // namespace
}  // namespace zarn::html
