// Judgements shared by the hostile-input tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hostile/bounded-run.h"

namespace zarn::hostile {

// How a hostile run must end: the process exits by itself (no crash, no
// CPU limit reached) with status 0, or with status 1 and at least one
// error line; and it stays below `peakMegabytes`.
inline void ExpectBoundedEnd(const Outcome& outcome, long peakMegabytes = 1024) {
  EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal << "\n" << outcome.err.substr(0, 4000);
  EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << "exit status " << outcome.status;
  if (outcome.status == 1) {
    EXPECT_FALSE(outcome.errors().empty()) << "failed without an error line";
  }
  EXPECT_LT(outcome.peakMegabytes, peakMegabytes);
}

// A run that must fail with a clear error.
inline void ExpectCleanError(const Outcome& outcome, long peakMegabytes = 1024) {
  ExpectBoundedEnd(outcome, peakMegabytes);
  EXPECT_EQ(outcome.status, 1) << "standard output:\n" << outcome.out;
}

// A run that must succeed.
inline void ExpectSuccess(const Outcome& outcome, long peakMegabytes = 1024) {
  ExpectBoundedEnd(outcome, peakMegabytes);
  EXPECT_EQ(outcome.status, 0) << "standard output:\n" << outcome.out.substr(0, 4000);
}

inline std::string Repeat(std::string_view part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(part);
  return out;
}

// A page entry of a data file with the given title and nothing else.
inline std::string PageEntry(const std::string& key, const std::string& title, const std::string& more = {}) {
  return key + ":\n    export: " + key + "\n    lang: en\n    title: " + title + "\n" + more;
}

// A prepared page whose title is filled from the data file.
inline constexpr const char* kTemplate =
    "<!DOCTYPE html><html><head><title data-replace=\"path:title\">t</title></head>"
    "<body><p id=\"keep\">Body</p></body></html>";

}  // namespace zarn::hostile
