// `translate update`: the PO files brought up to date with the template by
// gettext's msgmerge, new languages started from the template.

#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/po/po.h"
#include "libraries/utilities/process/process.h"
#include "source/translate/inputs.h"
#include "source/translate/translate.h"

namespace zarn::translate {

namespace {

// Brings the PO files of a directory up to date with a template through msgmerge, and starts a
// file from the template for a requested language that has none. The comma-separated option
// becomes a list of languages, each existing file is merged into a scratch directory and read
// back, and the results wait in memory as Output values. They are staged into one batch after the
// last merge and the last fresh catalog have succeeded, so an earlier error returns with the PO
// files untouched.
Result<std::vector<std::string>> parseLanguages(std::string_view list) {
  std::vector<std::string> languages;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view word = list.substr(0, comma);
    // The test for npos ends the loop: npos + 1 wraps to 0, and substr(0) would hand back the same
    // last word for ever.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    // Empty words are skipped, so "de, ,fr," gives de and fr.
    if (word.empty()) continue;
    if (!IsLanguageTag(word)) return Fail("language " + std::string(word) + " is not a plain language tag");
    // A repeated language would otherwise be staged twice for one path, as Update compares
    // languages with the existing files and not with each other.
    if (std::find(languages.begin(), languages.end(), word) == languages.end()) languages.emplace_back(word);
  }
  return languages;
}

struct Output {
  std::string path;
  std::string bytes;
  bool created = false;
};

Result<std::string> merge(const std::string& po, const std::string& pot, const std::string& scratch) {
  // msgmerge writes here and not over the PO file, which stays as it was until the batch commits.
  const std::string merged = files::JoinPath(scratch, files::BaseOf(po));
  auto outcome =
      process::Run({"msgmerge", "--quiet", "--previous", "--no-wrap", "--output-file=" + merged, po, pot});
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (outcome->Status != 0) {
    std::string output = outcome->Output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return Fail("msgmerge " + po + " failed: " + output);
  }
  return files::ReadFile(merged);
}

}  // namespace

Status Update(const UpdateOptions& options) {
  auto languages = parseLanguages(options.Languages);
  if (!languages) return std::unexpected(std::move(languages.error()));
  // Read here for its error alone: an unreadable template stops the run before msgmerge starts.
  auto pot = po::Catalog::Read(options.Template);
  if (!pot) return std::unexpected(std::move(pot.error()));

  std::vector<LanguageFile> existing;
  if (!languages->empty() && !files::Exists(options.PoDirectory)) {
    // A first run: the directory comes with the first PO files.
  } else {
    auto read = ReadPoDirectory(options.PoDirectory);
    if (!read) return std::unexpected(std::move(read.error()));
    existing = std::move(*read);
  }

  std::vector<Output> outputs;
  // A private directory for msgmerge's outputs, removed on every way out.
  files::TemporaryDirectory scratch("zarn-update-");
  // New languages need no scratch directory, so its absence matters just when there are files to
  // merge.
  if (!existing.empty() && scratch.path().empty()) return Fail("cannot create a temporary directory");
  for (const LanguageFile& file : existing) {
    auto merged = merge(file.Path, options.Template, scratch.path());
    if (!merged) return std::unexpected(std::move(merged.error()));
    outputs.push_back(Output{file.Path, std::move(*merged), false});
  }
  for (const std::string& language : *languages) {
    const bool present = std::any_of(existing.begin(), existing.end(),
                                     [&](const LanguageFile& file) { return file.Language == language; });
    const std::string path = files::JoinPath(options.PoDirectory, language + ".po");
    if (present) continue;
    // Refuses to overwrite a file that has the new language's name but was not listed under that
    // language.
    if (files::Exists(path)) return Fail(path + ": exists but is not a PO file of language " + language);
    // Read again for each language, because SetHeaderField changes the catalog.
    auto fresh = po::Catalog::Read(options.Template);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    fresh->SetHeaderField("Language", language);
    outputs.push_back(Output{path, fresh->Write(), true});
  }

  if (!outputs.empty()) {
    if (auto made = files::MakeDirectories(options.PoDirectory, 0755); !made) return made;
  }
  // All or nothing; PO files hold the translators' work, so they reach the
  // disk before the rename.
  files::WriteBatch batch;
  // Held back until the commit succeeds, so the log reports no file as written when it was not.
  std::vector<std::string> messages;
  for (const Output& output : outputs) {
    if (!output.created) {
      // An unchanged file is left out of the batch; one that cannot be read here is staged like a
      // changed one.
      if (auto old = files::ReadFile(output.path); old && *old == output.bytes) {
        messages.push_back("Up to date " + output.path);
        continue;
      }
    }
    if (auto staged = batch.Stage(output.path, output.bytes, 0644, files::Durability::Flush); !staged)
      return staged;
    messages.push_back((output.created ? "Created " : "Updated ") + output.path);
  }
  if (auto committed = batch.Commit(); !committed) return committed;
  for (const std::string& message : messages) log::Info(message);
  return Ok();
}

}  // namespace zarn::translate
