// Helpers for the tests of the preparation unit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libraries/markup/html/node/node.h"
#include "libraries/markup/html/parser/parser.h"
#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "source/util/id.h"

namespace zarn::prepare::testing_support {

// Captures the log for its lifetime and starts internal ids at id1000.
class LogCapture {
 public:
  LogCapture() {
    log::CaptureForTesting(&lines_);
    util::ResetInternalIdCounterForTesting();
  }
  ~LogCapture() { log::CaptureForTesting(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // The captured lines that start with `prefix` (a level label and the
  // beginning of a message), in order.
  std::vector<std::string> linesStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : lines_) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// The warning for an element whose id is taken by other content.
inline std::string conflictWarning(const std::string& noun, const std::string& id,
                                   const std::string& logContent, const std::string& newId) {
  return "WARN We want to use the ID " + id + " for the " + noun + " '" + logContent +
         "', but this ID is already in use! This could be a problem if you want to use the " + noun +
         " in a translation. Please change the " + noun +
         " or add the attribute 'data-zarn-reference' to the tag. Will use now use ID: " + newId +
         " instead.";
}

// A parsed page and views of it.
struct Page {
  std::unique_ptr<html::Document> document;

  explicit Page(std::string_view source) : document(html::ParseDocument(source)) {}
  html::HtmlNode& root() const { return *document->root(); }
  html::HtmlNode& first(html::Tag tag) const { return *html::FindFirstElement(document->root(), tag); }
  // The HTML of the body's children.
  std::string body() const {
    std::string out;
    html::RenderChildren(first(html::Tag::Body), out);
    return out;
  }
  std::string render(html::Tag tag) const { return html::Render(first(tag)); }
};

// A scratch directory, removed with its content when the test ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = testing::TempDir() + "zarn-prepare-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~ScratchDirectory() {
    std::vector<std::string> paths;
    (void)files::Walk(root_, [&](const std::string& path, files::EntryType) {
      paths.push_back(path);
      return Ok();
    });
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) ::remove(it->c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return files::JoinPath(root_, relative); }
  // Writes a file, creating its directories.
  void write(std::string_view relative, std::string_view content) const {
    const std::string target = path(relative);
    ASSERT_TRUE(files::MakeDirectories(files::DirOf(target), 0755));
    ASSERT_TRUE(files::WriteFile(target, content, 0644));
  }
  std::string read(std::string_view relative) const {
    auto content = files::ReadFile(path(relative));
    return content ? *content : "<unreadable " + std::string(relative) + ">";
  }

 private:
  std::string root_;
};

}  // namespace zarn::prepare::testing_support
