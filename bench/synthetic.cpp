/*
 * Builds pages of a predictable size and writes them out as a site. The writer makes the directory
 * first, then builds and stores one page at a time, numbered from 1. The same naming function
 * serves the files and the links between them, so the links lead to pages that exist. Output
 * depends on the arguments alone, so equal arguments give equal sites.
 */
#include "bench/synthetic.h"

#include <array>
#include <cstdio>

#include "libraries/utilities/files/files.h"

namespace zarn::bench {
namespace {

// Has to match the texts that BuildSyntheticPage writes outside the paragraphs, or the page holds
// a different number than asked for.
constexpr int kFixedTexts = 3;  // the heading, "Home" and "Next page"
constexpr int kParagraphsPerImage = 20;

constexpr std::array<std::string_view, 8> kTopics = {
    "installation", "configuration", "networking", "storage", "security", "packages", "backups", "logging",
};

void appendParagraph(std::string& page, int pageIndex, int paragraph) {
  // The page and paragraph numbers make every text distinct, within a page
  // and across the site; the topic varies the wording and the length.
  const std::string_view topic = kTopics[static_cast<std::size_t>(paragraph) % kTopics.size()];
  page += "<p>Paragraph ";
  page += std::to_string(paragraph);
  page += " of page ";
  page += std::to_string(pageIndex);
  page += " explains ";
  page += topic;
  page += " &amp; what follows from it, in a few plain words.</p>\n";
}

}  // namespace

std::string SyntheticPageName(int index) {
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "page%05d.html", index);
  return name.data();
}

std::string BuildSyntheticPage(int index, int pages, int texts) {
  const std::string number = std::to_string(index);
  const int next = index < pages ? index + 1 : 1;
  std::string page;
  // An estimate that saves reallocations; a longer page still grows as needed.
  page.reserve(static_cast<std::size_t>(texts) * 90 + 1024);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Page ";
  page += number;
  page += "</title>\n<meta name=\"description\" content=\"Synthetic page ";
  page += number;
  page += "\">\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n<div class=\"navheader\">";
  page += "<a href=\"" + SyntheticPageName(1) + "\" title=\"Start\">Home</a> ";
  page += "<a href=\"" + SyntheticPageName(next) + "\">Next page</a></div>\n<div class=\"chapter\">\n<h1>";
  page += "Chapter " + number + " of the synthetic site</h1>\n";
  // With 25 texts this writes 22 paragraphs; with 3 or fewer it writes none, and the fixed texts
  // remain.
  for (int paragraph = 1; paragraph <= texts - kFixedTexts; ++paragraph) {
    appendParagraph(page, index, paragraph);
    if (paragraph % kParagraphsPerImage == 0) {
      const std::string figure = std::to_string(paragraph / kParagraphsPerImage);
      // The empty alt keeps the image from adding a text to the count.
      page += "<img src=\"images/figure" + figure + ".png\" alt=\"\">\n";
    }
  }
  page += "</div>\n</body>\n</html>\n";
  return page;
}

Status WriteSyntheticSite(const std::string& directory, int pages, int texts) {
  if (Status made = files::MakeDirectories(directory, 0755); !made) return made;
  for (int index = 1; index <= pages; ++index) {
    const std::string path = files::JoinPath(directory, SyntheticPageName(index));
    // The first failed write ends the run, and pages already written stay in the directory.
    if (Status written = files::WriteFile(path, BuildSyntheticPage(index, pages, texts), 0644); !written) {
      return written;
    }
  }
  return Ok();
}

}  // namespace zarn::bench
