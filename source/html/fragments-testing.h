// Scratch directories for the tests of `html sync` and `html cut`.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "libraries/utilities/files/files.h"

namespace zarn::fragments::testing {

// Relative path to file content, for comparing whole trees at once.
using FileTree = std::map<std::string, std::string>;

// Every test runs in a scratch directory of its own, which is the working
// directory while it runs; the specification files live below it, so a run
// has to move to their directory and back.
class FragmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarn-fragments-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    guard_ = std::make_unique<files::WorkingDirectoryGuard>(pattern);
    // The form the run's absolute paths take (/tmp may be a link).
    auto current = files::CurrentDirectory();
    ASSERT_TRUE(current);
    root_ = *current;
  }

  void TearDown() override {
    guard_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Writes every file of `tree` below the scratch directory.
  static void write(const FileTree& tree) {
    for (const auto& [path, content] : tree) {
      ASSERT_TRUE(files::MakeDirectories(files::DirOf(path), 0755));
      ASSERT_TRUE(files::WriteFile(path, content, 0644));
    }
  }

  static std::string read(const std::string& path) {
    auto content = files::ReadFile(path);
    return content ? *content : "missing: " + path;
  }

  // Every file below `directory`, by path relative to it.
  static FileTree tree(const std::string& directory) {
    FileTree found;
    Status walked = files::Walk(directory, [&](const std::string& path, files::EntryType type) -> Status {
      if (type != files::EntryType::File) return Ok();
      found[path.substr(directory.size() + 1)] = read(path);
      return Ok();
    });
    EXPECT_TRUE(walked) << walked.error().message;
    return found;
  }

  // Copies a directory of test data into the scratch directory as `to`.
  static void copyTestdata(std::string_view from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy(std::string(ZARN_SOURCE_DIR "/source/html/testdata/") + std::string(from), to,
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
  }

  // The absolute path of a path relative to the scratch directory.
  std::string absolute(std::string_view path) const { return root_ + "/" + std::string(path); }

  void expectWorkingDirectoryRestored() const {
    auto current = files::CurrentDirectory();
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, root_);
  }

  std::string root_;

 private:
  std::unique_ptr<files::WorkingDirectoryGuard> guard_;
};

// `before` with the files of `changed` put over it.
inline FileTree overlay(FileTree before, const FileTree& changed) {
  for (const auto& [path, content] : changed) before[path] = content;
  return before;
}

// Replaces every "{root}" in `text` by `root`.
inline std::string withRoot(std::string text, std::string_view root) {
  for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at)) {
    text.replace(at, 6, root);
    at += root.size();
  }
  return text;
}

}  // namespace zarn::fragments::testing
