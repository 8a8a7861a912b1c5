/*
 * Starts real programs through PATH and compares status, output and start error with exact values,
 * so `sh` and `cat` must be installed.
 */
#include "libraries/utilities/process/process.h"

#include <gtest/gtest.h>

namespace zarn::process {
namespace {

// The word after the script becomes $0, so "$@" starts at `a b`, and printf repeats its format for
// each of the four words.
TEST(Run, HandsTheWordsOverUnchangedAndCollectsBothStreams) {
  // Words that a shell would expand, split or redirect arrive as they are.
  auto outcome = process::Run(
      {"sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$HOME", "*", ">x"});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->Status, 3);
  EXPECT_EQ(outcome->Output, "a b|$HOME|*|>x|err\n");
}

TEST(Run, StandardInputIsEmpty) {
  auto outcome = process::Run({"cat"});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->Status, 0);
  EXPECT_EQ(outcome->Output, "");
}

TEST(Run, AProgramThatIsNotThereIsAnError) {
  auto outcome = process::Run({"zarn-no-such-program"});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message, "run zarn-no-such-program: no such file or directory");
}

}  // namespace
}  // namespace zarn::process
