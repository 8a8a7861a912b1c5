// Runs with several jobs give the same bytes as the run with one: every
// file written, standard output, the log lines (time stamps aside) and the
// exit status, for prepare, generate, sync and cut.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/synthetic.h"
#include "tests/run-zarn.h"

namespace zarn::testing {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Standard error without the time stamps ("YYYY/MM/DD HH:MM:SS ").
std::string withoutStamps(const std::string& err) {
  std::string out;
  out.reserve(err.size());
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string_view line(err.data() + at, end - at);
    if (line.size() > 20 && line[4] == '/' && line[7] == '/' && line[13] == ':' && line[19] == ' ') {
      line.remove_prefix(20);
    }
    out.append(line);
    at = end;
  }
  return out;
}

// Every file below `root` by relative path, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    tree[relative] = entry.is_regular_file() ? readWhole(entry.path().string()) : "<not a file>";
  }
  return tree;
}

struct Outcome {
  std::vector<RunResult> runs;
  std::map<std::string, std::string> files;
};

// Copies `site` (a directory made by the case) to a directory of its own,
// runs the commands there with ZARN_JOBS set to `jobs`, and collects what
// they wrote. The commands of one case see each other's files.
Outcome runAll(const fs::path& site, const std::vector<std::vector<std::string>>& commands, int jobs,
               const fs::path& work) {
  fs::remove_all(work);
  fs::copy(site, work, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ::setenv("ZARN_JOBS", std::to_string(jobs).c_str(), 1);
  Outcome outcome;
  for (const std::vector<std::string>& args : commands) {
    if (args.front() == "copy-data") {
      // A copy of a data file; with a prefix, as a second language: the same
      // texts, export paths below the prefix.
      std::string data = readWhole((work / args[1]).string());
      constexpr std::string_view kExport = "\n    export: ";
      for (std::size_t at = 0; args.size() > 3 && (at = data.find(kExport, at)) != std::string::npos;
           at += kExport.size()) {
        data.insert(at + kExport.size(), args[3]);
      }
      writeFile(work / args[2], data);
      continue;
    }
    if (args.front() == "remove") {
      fs::remove(work / args[1]);
      continue;
    }
    if (args.front() == "replace") {
      // Every args[2] in the file args[1] becomes args[3].
      std::string text = readWhole((work / args[1]).string());
      for (std::size_t at = 0; (at = text.find(args[2], at)) != std::string::npos; at += args[3].size()) {
        text.replace(at, args[2].size(), args[3]);
      }
      writeFile(work / args[1], text);
      continue;
    }
    if (args.front() == "append") {
      writeFile(work / args[1], readWhole((work / args[1]).string()) + args[2]);
      continue;
    }
    if (args.front() == "mkdir") {
      fs::create_directories(work / args[1]);
      continue;
    }
    RunResult run = RunZarn(ZARN_BINARY, args, work.string());
    run.err = withoutStamps(run.err);
    outcome.runs.push_back(std::move(run));
  }
  ::unsetenv("ZARN_JOBS");
  outcome.files = treeOf(work);
  return outcome;
}

// Compares two outcomes; a difference is shown by its first place only
// (the outputs can be megabytes).
void expectSame(const Outcome& serial, const Outcome& parallel, const std::string& what) {
  ASSERT_EQ(serial.runs.size(), parallel.runs.size()) << what;
  for (std::size_t i = 0; i < serial.runs.size(); ++i) {
    const RunResult& a = serial.runs[i];
    const RunResult& b = parallel.runs[i];
    EXPECT_EQ(a.status, b.status) << what << ", command " << i;
    EXPECT_EQ(a.out, b.out) << what << ", command " << i;
    if (a.err != b.err) {
      const auto [x, y] = std::mismatch(a.err.begin(), a.err.end(), b.err.begin(), b.err.end());
      const std::size_t at = static_cast<std::size_t>(x - a.err.begin());
      const std::size_t line = static_cast<std::size_t>(std::count(a.err.begin(), x, '\n'));
      ADD_FAILURE() << what << ", command " << i << ": logs differ at line " << line + 1 << ":\n  "
                    << a.err.substr(a.err.rfind('\n', at) + 1, 200) << "\nagainst\n  "
                    << b.err.substr(b.err.rfind('\n', at) + 1, 200);
    }
  }
  std::vector<std::string> differing;
  for (const auto& [path, bytes] : serial.files) {
    const auto found = parallel.files.find(path);
    if (found == parallel.files.end() || found->second != bytes) differing.push_back(path);
  }
  for (const auto& [path, bytes] : parallel.files) {
    if (!serial.files.contains(path)) differing.push_back(path + " (only with several jobs)");
  }
  EXPECT_TRUE(differing.empty()) << what << ": " << differing.size() << " files differ, first " << differing[0];
}

// One page of the hand-made site: texts that make keys, texts and a head
// that make none (internal ids), texts whose keys clash, references that
// look like internal ids, images and anchors with and without attributes,
// and a translation block whose JSON does not decode (standard output).
std::string handPage(int index) {
  const std::string n = std::to_string(index);
  std::string page = "<!DOCTYPE html><html lang=\"" + std::string(index % 3 == 0 ? "de" : "en") +
                     "\"><head><title>Page " + n + "</title><meta name=\"description\" content=\"About " + n +
                     "\"></head><body>\n<h1>Page number " + n + "</h1>\n<p>Hello world</p><p>Hello, World!</p>\n";
  for (int i = 0; i < index % 5; ++i) page += "<p>日本語のテキスト " + std::to_string(i) + "</p><p>…</p>\n";
  page += "<p data-zarn-reference=\"id10" + std::to_string(index % 40 + 10) + "\">Chosen reference " + n +
          "</p>\n";
  page += "<img src=\"pic" + std::to_string(index % 4) + ".png\"><img src=\"x.png\" alt=\"" + n + "\">\n";
  page += "<a>anchor without attributes</a><a href=\"page" + std::to_string(index + 1) +
          ".html\" title=\"next\">next</a>\n";
  page += "<div class=\"vorlin-datatable\"><div data-vorlin-head=\"Name\">Name</div><div "
          "data-vorlin-head=\"?\">?</div></div>\n";
  if (index % 7 == 0) {
    page += "<script type=\"application/json\" data-vorlin-role=\"translations\">{not json " + n + "</script>\n";
  }
  page += "<script type=\"application/json\" data-vorlin-role=\"translations\">{\"k\": \"v" + n +
          "\"}</script>\n</body></html>\n";
  return page;
}

// The hand-made site: pages in subdirectories, two pages with one name in two of them,
// and a data file from an earlier run with a modification to keep and an
// entry to delete.
void writeHandSite(const fs::path& site) {
  for (int i = 1; i <= 60; ++i) {
    const std::string directory = i % 3 == 0 ? "a" : i % 3 == 1 ? "b/c" : "";
    writeFile(site / "pages" / directory / ("page" + std::to_string(i) + ".html"), handPage(i));
  }
  writeFile(site / "pages/a/same.html", handPage(61));
  writeFile(site / "pages/b/same.html", handPage(62));
  writeFile(site / "templates/data.yaml",
            "page5.html:\n    modifications:\n        attributes:\n            - selector: h1\n"
            "              name: class\n              value: big\ngone.html:\n    title: Gone\n");
  writeFile(site / "sync.yaml",
            "sync:\n    - source:\n          selector: h1\n          path: pages/page2.html\n      destination:\n"
            "          path: pages\n          exclude:\n              - pages/page2.html\n");
  std::string snippets = "snippet:\n";
  for (int i = 1; i <= 60; i += 3) {
    const std::string n = std::to_string(i);
    const std::string directory = i % 3 == 0 ? "a/" : i % 3 == 1 ? "b/c/" : "";
    snippets += "    - selector: h1\n      source: pages/" + directory + "page" + n +
                ".html\n      destination: snippet" + std::to_string(i % 9) +
                ".html\n      replacement:\n          - selector: p\n            content: \"<b>" + n + "</b>\"\n";
  }
  writeFile(site / "cut.yaml", snippets);
}

const std::vector<std::string> kPrepare = {"template", "prepare", "-i", "pages", "-o", "templates"};
// The hand-made site has two pages of one name: its page keys keep the tree.
const std::vector<std::string> kPrepareTree = {"template", "prepare", "-t", "-i", "pages", "-o", "templates"};
const std::vector<std::string> kGenerate = {"html", "generate", "-i", "templates/x", "-d", "data", "-o", "out"};

// Prepare, a second language, generate.
std::vector<std::vector<std::string>> siteCommands(const std::vector<std::string>& prepare = kPrepare) {
  return {prepare,
          {"copy-data", "templates/data.yaml", "data/en.yaml"},
          {"copy-data", "templates/data.yaml", "data/de.yaml", "second/"},
          kGenerate};
}

// Every command of the run exited with 0 (a comparison of two runs that
// both stop early shows little).
void expectSucceeded(const Outcome& outcome, const std::string& what) {
  for (std::size_t i = 0; i < outcome.runs.size(); ++i) {
    EXPECT_EQ(outcome.runs[i].status, 0) << what << ", command " << i << ":\n"
                                         << outcome.runs[i].err.substr(0, 2000);
  }
}

class ParallelRunTest : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return fs::path(scratch_.path()) / name; }

  // Runs the case with one job and with each of `jobs`, comparing; returns
  // the serial outcome.
  Outcome compare(const std::string& what, const std::vector<std::vector<std::string>>& commands,
                  std::vector<int> jobs) {
    // One directory for all runs, as messages show paths.
    Outcome serial = runAll(path("site"), commands, 1, path("run"));
    for (const int count : jobs) {
      const Outcome parallel = runAll(path("site"), commands, count, path("run"));
      expectSame(serial, parallel, what + " with " + std::to_string(count) + " jobs");
    }
    return serial;
  }

  ScratchDirectory scratch_;
};

TEST_F(ParallelRunTest, HandMadeSite) {
  writeHandSite(path("site"));
  // Each case adds to the site of the case before. `succeeds` tells, for
  // each command that runs zarn, whether it exits with 0, so that a case
  // cannot compare two runs that fail before they reach what it is about.
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> commands;
    void (*change)(const fs::path& site);
    std::vector<bool> succeeds;
  };
  const Case cases[] = {
      {"prepare, generate, sync and cut",
       [] {
         auto commands = siteCommands(kPrepareTree);
         commands.push_back({"html", "sync", "-s", "sync.yaml"});
         commands.push_back({"html", "cut", "-s", "cut.yaml"});
         return commands;
       }(),
       nullptr,
       {true, true, true, true}},
      // A template missing in the middle stops generate there.
      {"generate without one template",
       {kPrepareTree,
        {"copy-data", "templates/data.yaml", "data/en.yaml"},
        {"remove", "templates/b/c/page31.html"},
        kGenerate},
       nullptr,
       {true, false}},
      // The pages after it go to directories not made yet: none of them may
      // be made.
      {"generate without a template before new directories",
       {kPrepareTree,
        {"copy-data", "templates/data.yaml", "data/en.yaml"},
        {"remove", "templates/a/same.html"},
        kGenerate},
       nullptr,
       {true, false}},
      // Pages after the failing one are staged by then, in the directories
      // of the first run, and must leave the first run's files as they
      // were, with no temporary file beside them.
      {"generate again without one template",
       {kPrepareTree,
        {"copy-data", "templates/data.yaml", "data/en.yaml"},
        kGenerate,
        {"replace", "data/en.yaml", "title: Page", "title: Again"},
        {"remove", "templates/b/c/page31.html"},
        kGenerate},
       nullptr,
       {true, true, false}},
      // A page whose output is a directory fails when it is written; the
      // pages after it were staged.
      {"generate over a directory",
       {kPrepareTree,
        {"copy-data", "templates/data.yaml", "data/en.yaml"},
        kGenerate,
        {"replace", "data/en.yaml", "title: Page", "title: Again"},
        {"remove", "out/en/b/c/page31.html"},
        {"mkdir", "out/en/b/c/page31.html/inside"},
        kGenerate},
       nullptr,
       {true, true, false}},
      // A page that cannot be read stops prepare there; a snippet source
      // that cannot be read stops cut.
      {"a page that cannot be read",
       {kPrepareTree, {"html", "cut", "-s", "cut.yaml"}},
       [](const fs::path& site) { fs::create_symlink("nowhere.html", site / "pages/b/c/page31.html"); },
       {false, false}},
  };
  for (const Case& c : cases) {
    if (c.change != nullptr) {
      fs::remove(path("site/pages/b/c/page31.html"));
      c.change(path("site"));
    }
    const Outcome serial = compare(c.what, c.commands, {2, 3, 8});
    ASSERT_EQ(serial.runs.size(), c.succeeds.size()) << c.what;
    for (std::size_t i = 0; i < c.succeeds.size(); ++i) {
      EXPECT_EQ(serial.runs[i].status == 0, c.succeeds[i]) << c.what << ", command " << i << ":\n"
                                                           << serial.runs[i].err.substr(0, 2000);
    }
  }
}

// Pages that draw hundreds of internal ids each, so that ids cross from
// four digits to five within the run and within pages, and that make keys
// of the form of drawn ids ("ID1003" texts, references set by hand), show
// drawn ids in log contents cut at every offset through them, and key an
// anchor by a log content that shows an id. Prepared twice: the second
// run starts from the data file of the first.
void writeIdSite(const fs::path& site) {
  const char* const keyless[] = {"…", "!", "?", "–", "·", "日本語", "中文", "«»"};
  for (int i = 0; i < 32; ++i) {
    std::string body;
    for (int j = 0; j < 120 + (i % 5) * 40; ++j) {
      body += "<p class=\"" + std::string(static_cast<std::size_t>((i + j) % 23), 'c') + "\">" + keyless[j % 8] +
              "<b>" + keyless[(j + 3) % 8] + "</b>ab</p>\n";
    }
    // Numbers the run draws, early, at the change of length and late.
    body += "<p>ID" + std::to_string(1000 + i * 397) + "</p><p>ID" + std::to_string(9990 + i) + "</p>\n";
    body += "<img src=\"x\"><img data-zarn-reference=\"id" + std::to_string(1003 + i * 401) +
            "\" src=\"a.png\">\n";
    if (i % 4 == 1) body += "<a><img src=\"y\"></a>\n";
    writeFile(site / "pages" / ("page" + std::to_string(100 + i) + ".html"),
              "<!DOCTYPE html><html lang=\"en\"><head><title>Page " + std::to_string(i) + "</title></head><body>\n" +
                  body + "</body></html>\n");
  }
}

TEST_F(ParallelRunTest, InternalIdsOfPagesPreparedSideBySide) {
  writeIdSite(path("site"));
  compare("internal ids", {kPrepare, kPrepare, {"copy-data", "templates/data.yaml", "data/en.yaml"}, kGenerate},
          {2, 3, 8});
}

TEST_F(ParallelRunTest, ExampleSite) {
  fs::create_directories(path("site/pages"));
  fs::copy(fs::path(ZARN_SOURCE_DIR) / "examples/site", path("site/pages"), fs::copy_options::recursive);
  expectSucceeded(compare("example site", siteCommands(), {2, 4}), "example site");
}

TEST_F(ParallelRunTest, SyntheticSiteOf2000Pages) {
  ASSERT_TRUE(bench::WriteSyntheticSite(path("site/pages").string(), 2000, 12));
  expectSucceeded(compare("synthetic site", siteCommands(), {4}), "synthetic site");
}

// A data file of megabytes is read in pieces side by side, a serial run
// reads it whole: a page key repeated far from its first place, and a
// hand edit that only the general reader reads, come out the same.
TEST_F(ParallelRunTest, SyntheticDataFileInPieces) {
  ASSERT_TRUE(bench::WriteSyntheticSite(path("site/pages").string(), 2000, 12));
  const std::vector<std::vector<std::string>> repeated = {
      kPrepare,
      {"copy-data", "templates/data.yaml", "data/en.yaml"},
      {"append", "data/en.yaml", "page00001.html:\n    title: Again\n"},
      kGenerate};
  const Outcome failed = compare("a page key repeated", repeated, {4});
  ASSERT_EQ(failed.runs.size(), 2U);
  EXPECT_NE(failed.runs[1].status, 0);
  EXPECT_NE(failed.runs[1].err.find("line "), std::string::npos) << failed.runs[1].err.substr(0, 2000);
  const std::vector<std::vector<std::string>> anchored = {
      kPrepare,
      {"copy-data", "templates/data.yaml", "data/en.yaml"},
      {"replace", "data/en.yaml", "\npage01500.html:\n", "\npage01500.html: &a\n"},
      {"append", "data/en.yaml", "# the end\n"},
      kGenerate};
  expectSucceeded(compare("a page anchored", anchored, {4}), "a page anchored");
}

// The Debian Reference, all its languages as one site, where installed.
TEST_F(ParallelRunTest, DebianReference) {
  const fs::path reference = "/usr/share/debian-reference";
  std::vector<fs::path> pages;
  if (fs::is_directory(reference)) {
    for (const auto& entry : fs::directory_iterator(reference)) {
      const std::string name = entry.path().filename().string();
#ifdef ZARN_SANITIZED
      // Two languages keep the run short under the sanitizers.
      if (name.find(".en.") == std::string::npos && name.find(".ja.") == std::string::npos) continue;
#endif
      if (name.ends_with(".html")) pages.push_back(entry.path());
    }
  }
  if (pages.empty()) GTEST_SKIP() << "the Debian Reference is not installed (package debian-reference-en)";
  fs::create_directories(path("site/pages"));
  for (const fs::path& page : pages) fs::copy_file(page, path("site/pages") / page.filename());
  expectSucceeded(compare("Debian Reference", siteCommands(), {4}), "Debian Reference");
}

}  // namespace
}  // namespace zarn::testing
