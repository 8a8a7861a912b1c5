/*
 * Checks the cache by what a page can see: the rendered tree, the error text and the number of
 * kept trees. Overwriting a template between loads tells where a result came from: the old text
 * means the kept tree was copied, the new text means the file was read again.
 */
#include "source/html/template-cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "libraries/markup/html/serializer/serializer.h"
#include "libraries/utilities/files/files.h"

namespace zarn::generate {
namespace {

class TemplateCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/zarn-template-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    // Taking an error code keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  std::string write(const std::string& name, std::string_view content) {
    const std::string path = scratch_ + "/" + name;
    EXPECT_TRUE(files::WriteFile(path, content, 0644));
    return path;
  }
  // The serialised tree of one Load, or the error's text.
  static std::string load(TemplateCache& cache, const std::string& path) {
    auto loaded = cache.Load(path);
    if (!loaded) return "error: " + loaded.error().Message();
    if (loaded->document == nullptr) return "fragment: " + loaded->text;
    return html::Render(*loaded->document->root());
  }

  std::string scratch_;
};

// Written just as the serializer would write it, so rendering gives the same bytes and parsesBack
// is true.
constexpr std::string_view kPage = "<!DOCTYPE html><html><head></head><body><p>one</p></body></html>";
constexpr std::string_view kChanged = "<!DOCTYPE html><html><head></head><body><p>two</p></body></html>";

TEST_F(TemplateCacheTest, KeepsATemplateFromItsSecondUseAndCopiesItForEveryPage) {
  TemplateCache cache;
  const std::string path = write("index.html", kPage);
  const std::string other = write("other.html", kPage);
  EXPECT_EQ(load(cache, path), kPage);
  EXPECT_EQ(load(cache, other), kPage);
  EXPECT_EQ(cache.Kept(), 0U);  // each met once

  auto second = cache.Load(path);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->parsesBack);
  EXPECT_EQ(cache.Kept(), 1U);
  // A page changes its own copy only; the file is not read again.
  second->document->root()->lastChild()->lastChild()->Detach();
  write("index.html", kChanged);
  write("other.html", kChanged);
  // index.html was stored at its second load, before the change. other.html had been loaded once,
  // so this second load reads the new text.
  EXPECT_EQ(load(cache, path), kPage);
  EXPECT_EQ(load(cache, other), kChanged);
}

TEST_F(TemplateCacheTest, KeepsATemplateAnnouncedTwiceFromItsFirstUse) {
  TemplateCache cache;
  const std::string path = write("index.html", kPage);
  const std::string once = write("once.html", kPage);
  cache.Expect(path);
  cache.Expect(path);
  cache.Expect(once);
  EXPECT_EQ(load(cache, once), kPage);
  // One announcement leaves the expected count at 1, so a first use still keeps nothing.
  EXPECT_EQ(cache.Kept(), 0U);
  EXPECT_EQ(load(cache, path), kPage);
  EXPECT_EQ(cache.Kept(), 1U);
  write("index.html", kChanged);
  EXPECT_EQ(load(cache, path), kPage);
}

TEST_F(TemplateCacheTest, KeepsNothingBeyondItsBudgetNorFragments) {
  // kPage has 64 bytes and so costs 256, far over a budget of 10. Loads must still succeed, each
  // from the file.
  TemplateCache small(10);
  const std::string path = write("index.html", kPage);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(load(small, path), kPage);
  EXPECT_EQ(small.Kept(), 0U);

  TemplateCache cache;
  const std::string fragment = write("part.html", "<p>part</p>");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(load(cache, fragment), "fragment: <p>part</p>");
  EXPECT_EQ(cache.Kept(), 0U);
  EXPECT_TRUE(load(cache, scratch_ + "/missing.html").starts_with("error: "));
}

TEST_F(TemplateCacheTest, CopiesKeepTheModeOfTheTemplate) {
  // Without a doctype a page is in quirks mode, where class selectors
  // ignore case.
  TemplateCache cache;
  const std::string path = write("index.html", "<html><head></head><body></body></html>");
  // Three rounds cover the three ways through Load: the parsed tree itself, a copy made while
  // storing, and a copy of the stored tree.
  for (int i = 0; i < 3; ++i) {
    auto loaded = cache.Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document->mode(), html::DocumentMode::Quirks) << i;
  }
  EXPECT_EQ(cache.Kept(), 1U);
}

TEST_F(TemplateCacheTest, TemplateThatDoesNotWriteBackAsItsTextSaysSo) {
  TemplateCache cache;
  // The parser adds html, head and body and the serializer closes the p, so the output is longer
  // than this text.
  const std::string path = write("index.html", "<!DOCTYPE html><p>a");
  for (int i = 0; i < 3; ++i) {
    auto loaded = cache.Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->parsesBack);
  }
}

TEST_F(TemplateCacheTest, PagesOnSeveralThreadsGetCopiesOfTheirOwn) {
  TemplateCache cache;
  const std::string path = write("index.html", kPage);
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop changes it; each thread writes only its own
    // slot of `results`, so no lock is needed.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        auto loaded = cache.Load(path);
        if (!loaded) return;
        loaded->document->root()->lastChild()->AppendChild(loaded->document->CreateText("x"));
        results[i] = html::Render(*loaded->document->root());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string expected = "<!DOCTYPE html><html><head></head><body><p>one</p></body>x</html>";
  // One "x" per result shows that no tree was shared, since a shared one would collect several. A
  // thread whose first load fails leaves an empty text, which fails here.
  for (const std::string& result : results) EXPECT_EQ(result, expected);
  EXPECT_EQ(cache.Kept(), 1U);
}

}  // namespace
}  // namespace zarn::generate
