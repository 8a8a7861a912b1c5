// Pages prepared side by side draw the internal ids of a run of one page
// after the other, also when a page's count of ids depends on where its
// ids start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/utilities/pool/pool.h"
#include "source/template/prepare-testing.h"
#include "source/template/prepare.h"

namespace zarn::prepare {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDirectory;

struct Outcome {
  std::vector<std::string> lines;
  std::vector<std::string> files;  // the templates, then the data file
};

// Texts without key draw internal ids; the text "id1003" takes the key
// id1003, which is taken when the page's ids run from id1000: that page then
// draws one id more than when its ids start elsewhere.
Outcome prepareSite(std::size_t jobs, bool placeholders, int lengthError) {
  ScratchDirectory scratch;
  const std::string texts = "<p>…</p><p>!</p><p>?</p><p>–</p><p>·</p>";
  scratch.write("in/a1.html", "<html><body>" + texts + "<p>id1003</p></body></html>");
  scratch.write("in/a2.html", "<html><body>" + texts + "<p>id1010</p></body></html>");
  for (int i = 3; i <= 9; ++i) {
    scratch.write("in/a" + std::to_string(i) + ".html", "<html><body>" + texts + "</body></html>");
  }
  pool::SetJobsForTesting(jobs);
  PlaceholderIdsForTesting(placeholders, lengthError);
  Outcome outcome;
  {
    LogCapture log;
    std::vector<Error> errors;
    PrepareTemplate({.Input = scratch.path("in"), .Output = scratch.path("out"), .DataFile = ""}, errors);
    EXPECT_TRUE(errors.empty());
    outcome.lines = log.lines();
  }
  PlaceholderIdsForTesting(false);
  pool::SetJobsForTesting(1);
  for (int i = 1; i <= 9; ++i) outcome.files.push_back(scratch.read("out/a" + std::to_string(i) + ".html"));
  outcome.files.push_back(scratch.read("out/data.yaml"));
  // Paths in the lines differ from run to run.
  for (std::string& line : outcome.lines) {
    if (const std::size_t at = line.find(scratch.root()); at != std::string::npos) {
      line.erase(at, scratch.root().size());
    }
  }
  return outcome;
}

TEST(PrepareSideBySide, IdsComeOutAsInARunOfOnePageAfterTheOther) {
  const Outcome serial = prepareSite(1, false, 0);
  ASSERT_NE(serial.files.back().find("id1005"), std::string::npos) << "the clash drew an id";
  for (const std::size_t jobs : {1, 2, 4}) {
    // Placeholders of the right length, one digit too long, one too short.
    for (const auto& [placeholders, lengthError] : {std::pair{false, 0}, {true, 0}, {true, 1}, {true, -1}}) {
      const Outcome parallel = prepareSite(jobs, placeholders, lengthError);
      const std::string what = std::to_string(jobs) + " jobs, placeholders " + std::to_string(placeholders) +
                               ", length off by " + std::to_string(lengthError);
      EXPECT_EQ(parallel.lines, serial.lines) << what;
      EXPECT_EQ(parallel.files, serial.files) << what;
    }
  }
}

}  // namespace
}  // namespace zarn::prepare
