// Synthetic sites for the scaling runs: small multilingual-looking pages
// whose body holds a chosen number of distinct texts.
#pragma once

#include <string>

#include "libraries/utilities/error/error.h"

namespace zarn::bench {

// Name of page `index` (from 1) of a synthetic site: "page00001.html".
std::string SyntheticPageName(int index);

// Page `index` of a site of `pages` pages. Its body holds exactly `texts`
// distinct texts (at least 3: the heading and two navigation links; the rest
// are paragraphs), an image every 20 paragraphs, and a title and a meta
// description in its head.
std::string BuildSyntheticPage(int index, int pages, int texts);

// Writes the `pages` pages of a synthetic site into `directory` (created
// with its parents when missing).
Status WriteSyntheticSite(const std::string& directory, int pages, int texts);

}  // namespace zarn::bench
