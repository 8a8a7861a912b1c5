// Small inputs that ask for huge trees or texts: each must stop at the
// memory budget of its page (64 times its input plus 64 MiB) with a clear
// error, well below the memory the growth would take, and write nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hostile/bounded-run.h"
#include "tests/hostile/hostile-checks.h"

namespace zarn::hostile {
namespace {

struct GrowthCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
};

std::string textEntries(int count) {
  std::string entries;
  for (int i = 0; i < count; ++i) {
    entries += "        - text: t" + std::to_string(i) + "\n          id: k" + std::to_string(i) + "\n";
  }
  return entries;
}

std::vector<GrowthCase> growthCases() {
  const std::vector<std::string> generate = {"html", "generate", "-i", "tpl/", "-o", "out", "-d", "data"};
  std::string twelveResults;
  for (int i = 0; i < 12; ++i) twelveResults += "<p data-replace=\"static:ab|strrepeat:16500000\">x</p>";
  std::string syncEntries = "sync:\n";
  for (int i = 0; i < 3000; ++i) {
    syncEntries += "  - source: {selector: p, path: source.html}\n    destination: {path: page.html}\n";
  }
  return {
      {"nested repeats over the page's own texts",
       {{"tpl/index.html",
         "<div data-repeat=\"a path:text\"><div data-repeat=\"b path:text\"><div data-repeat=\"c path:text\">"
         "<span data-replace=\"path:title\">x</span></div></div></div>"},
        {"data/data.yaml", PageEntry("index.html", "T", "    text:\n" + textEntries(300))}},
       generate},
      {"expression results adding up",
       {{"tpl/index.html", "<div>" + twelveResults + "</div>"},
        {"data/data.yaml", PageEntry("index.html", "T")}},
       generate},
      {"an add modification on every one of a thousand nested elements",
       {{"tpl/index.html", "<div>" + Repeat("<div>", 1000) + "x</div>"},
        {"data/data.yaml", PageEntry("index.html", "T",
                                     "    modifications:\n        add:\n            - selector: '*'\n"
                                     "              html: '" +
                                         Repeat("<b>x</b>", 10000) + "'\n")}},
       generate},
      {"cut replacements inserting thousands of nested elements into every match",
       {{"page.html", "<main>" + Repeat("<p>x</p>", 3000) + "</main>"},
        {"snippets.yaml",
         "snippet:\n  - selector: main\n    source: page.html\n    destination: out/main.html\n"
         "    replacement:\n      - selector: p\n        content: '" +
             Repeat("<i>", 3000) + "'\n"}},
       {"html", "cut", "-s", "snippets.yaml"}},
      {"sync with thousands of identical entries",
       {{"source.html", "<p>the shared paragraph of every page</p>"},
        {"page.html", "<p>old</p>"},
        {"sync.yaml", syncEntries}},
       {"html", "sync", "-s", "sync.yaml"}},
  };
}

TEST(HostileGrowthTest, StopsAtTheMemoryBudget) {
  for (const GrowthCase& c : growthCases()) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    for (const auto& [path, content] : c.files) WriteWhole(scratch / path, content);
    const auto before = Snapshot(scratch.path());
    Limits limits;
    limits.memoryMegabytes = 1536;
#ifdef ZARN_SANITIZED
    // The sanitizer build is unoptimised: reaching the budget by nested
    // repeats takes about a second in a release build and about a minute
    // there. What is bounded here is memory, not time.
    limits.cpuSeconds = 600;
#endif
    const Outcome outcome = RunBounded(c.args, scratch.path(), limits);
    ExpectCleanError(outcome, 1024);
    EXPECT_NE(outcome.errors().find(" MiB) exceeded by "), std::string::npos) << outcome.errors();
    EXPECT_EQ(Snapshot(scratch.path()), before);
  }
}

// Running out of memory ends the command with an error, not an abort:
// "out of memory" after the version line, exit status 1, no page written.
// The sanitizers reserve more address space than the limit allows.
TEST(HostileGrowthTest, OutOfMemoryIsAnError) {
#ifdef ZARN_SANITIZED
  GTEST_SKIP() << "address space limits do not work under the sanitizers";
#else
  Scratch scratch;
  WriteWhole(scratch / "tpl/index.html", "<p data-replace=\"static:abcd|strrepeat:60000000\">x</p>");
  WriteWhole(scratch / "data/data.yaml", PageEntry("index.html", "T"));
  Limits limits;
  limits.memoryMegabytes = 160;
  const Outcome outcome =
      RunBounded({"html", "generate", "-i", "tpl/", "-o", "out", "-d", "data"}, scratch.path(), limits);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("Version: ")) << outcome.out;
  EXPECT_EQ(outcome.errors(), "out of memory\n");
  EXPECT_FALSE(std::filesystem::exists(scratch / "out/index.html"));
#endif
}

}  // namespace
}  // namespace zarn::hostile
