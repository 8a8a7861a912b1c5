// Hostile data files for `html generate`: each must end with a clear error
// or a sound result, within bounded time and memory, write nothing outside
// the output directory and leave the files already there as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/hostile/bounded-run.h"
#include "tests/hostile/hostile-checks.h"

namespace zarn::hostile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A site with the template index.html, the given data file, and an output
// directory that already holds a page of the user's.
struct Site {
  Scratch scratch;
  explicit Site(const std::string& data) {
    WriteWhole(scratch / "tpl/index.html", kTemplate);
    WriteWhole(scratch / "data/data.yaml", data);
    WriteWhole(scratch / "out/old.html", "<p>the user's page</p>");
  }
  Outcome generate() const {
    return RunBounded({"html", "generate", "-i", "tpl/", "-o", "out", "-d", "data"}, scratch.path());
  }
};

TEST(HostileDataTest, InvalidUtf8AndNulBytesInADataFile) {
  const std::string files[] = {
      PageEntry("index.html", "T\xff\xfe"), PageEntry("index.html", "T\xc3\x28 \xed\xa0\x80"),
      PageEntry("index.html", "T\0itel"s),  "index.html:\n    export: \"a\\0b.html\"\n    title: \"\\xff\"\n",
      "ind\xffx.html:\n    title: x\n",
  };
  for (const std::string& data : files) {
    SCOPED_TRACE(data);
    Site site(data);
    const auto before = Snapshot(site.scratch / "out");
    const Outcome outcome = site.generate();
    ExpectBoundedEnd(outcome, 512);
    // Only the page of the data file may be new, under its own name (a name
    // cut short at a NUL byte would be another file).
    for (const auto& [path, content] : Snapshot(site.scratch / "out")) {
      if (!before.contains(path)) {
        EXPECT_EQ(path, "index.html");
      }
    }
    if (outcome.status != 0) {
      EXPECT_EQ(Snapshot(site.scratch / "out"), before);
    }
  }
}

TEST(HostileDataTest, DataFileOfTenMegabytesOfOneString) {
  const std::string title = Repeat("Lorem ipsum ", (10 << 20) / 12) + "Ende";
  Site site(PageEntry("index.html", title));
  const Outcome outcome = site.generate();
  ExpectSuccess(outcome, 1024);
  EXPECT_NE(ReadWhole(site.scratch / "out/index.html").find(title), std::string::npos);
}

TEST(HostileDataTest, BillionLaughs) {
  // Nine levels of ten aliases each would expand to 10^9 texts.
  std::string data = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (char level = 'b'; level <= 'i'; ++level) {
    const std::string previous(1, static_cast<char>(level - 1));
    data += std::string(1, level) + ": &" + level + " [" + Repeat("*" + previous + ", ", 9) + "*" + previous +
            "]\n";
  }
  data +=
      PageEntry("index.html", "T",
                "    translations:\n        - id: t\n          type: x\n          translations: {k: *i}\n");
  Site site(data);
  const auto before = Snapshot(site.scratch / "out");
  const Outcome outcome = site.generate();
  ExpectBoundedEnd(outcome, 1024);
  if (outcome.status != 0) {
    EXPECT_EQ(Snapshot(site.scratch / "out"), before);
  }
}

TEST(HostileDataTest, SelectorsNestedTenThousandLevelsInModifications) {
  const std::string nested = Repeat(":not(", 10000) + "p" + Repeat(")", 10000);
  const std::string hasNested = Repeat(":has(", 10000) + "p" + Repeat(")", 10000);
  const std::string isNested = Repeat(":is(", 10000) + "p" + Repeat(")", 10000);
  const std::string modifications[] = {
      "    modifications:\n        remove: [\"" + nested + "\"]\n",
      "    modifications:\n        add:\n            - selector: \"" + hasNested +
          "\"\n              html: <b>x</b>\n",
      "    modifications:\n        attributes:\n            - selector: \"" + isNested +
          "\"\n              name: a\n              value: b\n",
  };
  for (const std::string& more : modifications) {
    SCOPED_TRACE(more.substr(0, 60));
    Site site(PageEntry("index.html", "T", more));
    const auto before = Snapshot(site.scratch / "out");
    const Outcome outcome = site.generate();
    ExpectCleanError(outcome, 512);
    EXPECT_EQ(Snapshot(site.scratch / "out"), before);
  }
}

TEST(HostileDataTest, ExportOrPageKeyPointingOutsideItsDirectory) {
  const std::string cases[] = {
      "index.html:\n    export: ../escaped.html\n    title: T\n",
      "index.html:\n    export: sub/../../../escaped.html\n    title: T\n",
      "index.html:\n    export: " + (fs::temp_directory_path() / "zarn-hostile-escaped.html").string() +
          "\n    title: T\n",
      "../tpl-escaped.html:\n    export: index.html\n    title: T\n",
      "/etc/passwd:\n    export: index.html\n    title: T\n",
  };
  for (const std::string& data : cases) {
    SCOPED_TRACE(data);
    Site site(data);
    WriteWhole(site.scratch / "tpl-escaped.html", kTemplate);
    const auto before = Snapshot(site.scratch.path());
    const Outcome outcome = site.generate();
    ExpectCleanError(outcome, 512);
    EXPECT_EQ(Snapshot(site.scratch.path()), before);
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "zarn-hostile-escaped.html"));
  }
}

TEST(HostileDataTest, ExportThatIsADirectory) {
  Site site("index.html:\n    export: sub\n    title: T\n");
  WriteWhole(site.scratch / "out/sub/keep.html", "<p>kept</p>");
  const auto before = Snapshot(site.scratch / "out");
  const Outcome outcome = site.generate();
  ExpectCleanError(outcome, 512);
  EXPECT_EQ(Snapshot(site.scratch / "out"), before);
}

}  // namespace
}  // namespace zarn::hostile
