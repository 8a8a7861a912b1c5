// The preparation run and the page pipeline.
#include "source/template/prepare.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "libraries/markup/html/selector/selector.h"
#include "libraries/utilities/files/files.h"
#include "libraries/utilities/log/log.h"
#include "libraries/utilities/pool/pool.h"
#include "libraries/utilities/text/hash.h"
#include "libraries/utilities/text/text.h"
#include "source/template/steps.h"
#include "source/types/natural-order.h"
#include "source/util/html.h"
#include "source/util/id.h"

namespace zarn::prepare {
namespace {

constexpr std::string_view kDefaultDataFile = "data.yaml";
constexpr mode_t kDataFileMode = 0777;
// How long a run waits for another run on the same data file to finish.
constexpr std::chrono::milliseconds kDataFileLockWait{3000};

constexpr std::string_view kMetaNames[] = {"description", "keywords", "author"};

// The selectors of the steps that search the whole page, compiled once.
struct PageSelectors {
  std::optional<css::Selector> images;
  std::optional<css::Selector> anchors;
  std::optional<css::Selector> translationBlocks;
  std::optional<css::Selector> metas[std::size(kMetaNames)];
};

std::optional<css::Selector> compiled(std::string_view text) {
  auto selector = css::Selector::Compile(text);
  if (!selector) return std::nullopt;
  return std::move(*selector);
}

const PageSelectors& pageSelectors() {
  static const PageSelectors selectors = [] {
    PageSelectors made{
        compiled(kImageSelector), compiled(kAnchorSelector), compiled(kTranslationBlockSelector), {}};
    for (std::size_t i = 0; i < std::size(kMetaNames); ++i) {
      made.metas[i] = compiled(metaSelector(kMetaNames[i]));
    }
    return made;
  }();
  return selectors;
}

bool matches(const std::optional<css::Selector>& selector, const html::HtmlNode& element) {
  return selector && selector->Matches(element);
}

// What the image, anchor, meta and translation steps work on, found in one
// walk over the page instead of one per step. No step before the
// translation step adds, removes or renames such an element or changes an
// attribute that their selectors test, so these are the elements each
// step's own search would find. Each selector names its element, so only
// elements of that name are tried.
struct PageElements {
  std::vector<html::HtmlNode*> images;
  std::vector<html::HtmlNode*> anchors;
  std::vector<html::HtmlNode*> translationBlocks;
  html::HtmlNode* metas[std::size(kMetaNames)] = {};
};

PageElements findPageElements(html::HtmlNode& document) {
  const PageSelectors& selectors = pageSelectors();
  PageElements found;
  // Selectors do not search a template's contents.
  for (html::HtmlNode* node = html::NextInTree(&document, &document); node != nullptr;
       node = html::NextInTree(node, &document, node->IsHtml(html::Tag::Template))) {
    if (!node->IsElement()) continue;
    const std::string_view name = node->data();
    if (name == "a") {
      if (matches(selectors.anchors, *node)) found.anchors.push_back(node);
    } else if (name == "img") {
      if (matches(selectors.images, *node)) found.images.push_back(node);
    } else if (name == "script") {
      if (matches(selectors.translationBlocks, *node)) found.translationBlocks.push_back(node);
    } else if (name == "meta") {
      for (std::size_t i = 0; i < std::size(kMetaNames); ++i) {
        if (found.metas[i] == nullptr && matches(selectors.metas[i], *node)) found.metas[i] = node;
      }
    }
  }
  return found;
}

bool isPage(const std::string& path) {
  const std::string_view extension = files::ExtensionOf(path);
  return extension == ".html" || extension == ".htm";
}

// `path` for a message, each byte that is not part of valid UTF-8 written
// as \xNN.
std::string escapedBytes(std::string_view path) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  std::size_t position = 0;
  while (position < path.size()) {
    const std::size_t start = position;
    const char32_t character = text::DecodeUtf8(path, position);
    if (character == U'\uFFFD' && position == start + 1) {
      const auto byte = static_cast<unsigned char>(path[start]);
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xf];
    } else {
      out.append(path.substr(start, position - start));
    }
  }
  return out;
}

Status loadDataFile(const std::string& path, types::PageDataStorage& storage) {
  auto bytes = files::ReadFile(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto decoded = types::ReadPageDataStorage(*bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  storage = std::move(*decoded);
  return Ok();
}

// A page found in the input and its key.
struct Page {
  std::string path;
  std::string key;
};

// The pages below the input, in walk order. A page key that is not UTF-8
// could not be written to the data file as it is: such a page refuses the
// whole run.
Result<std::vector<Page>> findPages(const PrepareOptions& options) {
  std::vector<Page> pages;
  const Status walked =
      files::Walk(options.Input, [&](const std::string& path, files::EntryType type) -> Status {
        if (type == files::EntryType::Directory || !isPage(path)) return Ok();
        std::string key = PageKeyOf(options.Input, path, options.Tree);
        if (!text::IsValidUtf8(key)) return Fail("page file name " + escapedBytes(path) + " is not valid UTF-8");
        pages.push_back({path, std::move(key)});
        return Ok();
      });
  if (!walked) return std::unexpected(walked.error());
  return pages;
}

// Two pages with one key would share one entry and one template: all but
// the last would be lost.
void checkKeys(const std::vector<Page>& pages, std::vector<Error>& errors) {
  std::unordered_map<std::string_view, const Page*, text::SeededHash> byKey;
  byKey.reserve(pages.size());
  for (const Page& page : pages) {
    const auto [first, added] = byKey.try_emplace(page.key, &page);
    if (added) continue;
    errors.emplace_back("pages " + first->second->path + " and " + page.path + " have the same page key " +
                        page.key + " (-t keeps the directory tree)");
  }
}

// No template and no data file may be written over a page of the input,
// however the paths are written.
void checkTargets(const PrepareOptions& options, const std::vector<Page>& pages, std::vector<Error>& errors) {
  std::map<files::FileIdentity, const Page*> inputs;
  for (const Page& page : pages) {
    if (auto identity = files::IdentityOf(page.path)) inputs.try_emplace(*identity, &page);
  }
  const auto check = [&](std::string_view what, const std::string& target) {
    const auto identity = files::IdentityOf(target);
    if (!identity) return;  // nothing there yet
    if (const auto found = inputs.find(*identity); found != inputs.end()) {
      errors.emplace_back(std::string(what) + " " + target + " would overwrite the input page " +
                          found->second->path);
    }
  };
  for (const Page& page : pages) check("template", files::JoinPath(options.Output, page.key));
  check("data file", GetDataFile(options));
}

// The steps on a loaded page and its entry, and the entry's export.
// The language part of a page's export path: its lang when that is a
// well-formed language tag, "en" otherwise (a lang such as "../x" would
// lead the export out of its directory). The lang itself stays as written.
std::string_view exportLanguage(std::string_view lang, std::string_view key) {
  if (text::IsWellFormedLanguageTag(lang)) return lang;
  log::Warn({"Language ", lang, " of ", key, " is not a well-formed language tag, exporting under en"});
  return "en";
}

void prepareLoadedPage(html::HtmlNode& root, const std::string& key, types::PageData& entry) {
  preparePage(root, entry);
  // The entries live until the data file is written at the end of the run;
  // the room the lists grew into for this page is not needed any more.
  entry.Text.shrink_to_fit();
  entry.Anchors.shrink_to_fit();
  entry.Images.shrink_to_fit();
  entry.Export = files::JoinPath(exportLanguage(entry.Lang, key), key);
}

std::string pagePath(const std::string& outputDirectory, const std::string& key) {
  return files::JoinPath(outputDirectory, key);
}

// Test seam: every page draws placeholder ids, their length guessed this
// many digits off.
bool placeholdersForTesting = false;
int placeholderLengthErrorForTesting = 0;

// The thread draws its ids from a counter of its own or as placeholders
// while one lives.
class DrawingIds {
 public:
  explicit DrawingIds(std::int64_t* counter) { util::DrawIdsFrom(counter); }
  explicit DrawingIds(util::PlaceholderIds* ids) { util::DrawPlaceholdersInto(ids); }
  DrawingIds(const DrawingIds&) = delete;
  DrawingIds& operator=(const DrawingIds&) = delete;
  ~DrawingIds() {
    util::DrawIdsFrom(nullptr);
    util::DrawPlaceholdersInto(nullptr);
  }
};

// How many internal ids each page of the walk draws, as far as known, and
// so where each page's ids start: a page starts where the pages before it
// leave the counter. A page whose start is not known when it is prepared
// draws placeholders and claims their number; the claim holds once its
// start is known, if its placeholders renumber exactly from there.
// Otherwise the page is prepared again in its turn, and its count is known
// after that.
class IdPlan {
 public:
  IdPlan(std::size_t pages, std::int64_t first) : counts_(pages, -1), claims_(pages) { bases_.push_back(first); }

  // Where page `page` starts, when every count before it is known.
  std::optional<std::int64_t> BaseOf(std::size_t page) {
    std::lock_guard lock(mutex_);
    if (page < bases_.size()) return bases_[page];
    return std::nullopt;
  }

  // The best guess for where a page starts whose start is not known yet:
  // the counts and claims known before it, and the mean count of the pages
  // before it for the others.
  std::int64_t Estimate(std::size_t page) {
    std::lock_guard lock(mutex_);
    const std::size_t known = bases_.size() - 1;
    const std::int64_t mean = known > 0 ? (bases_.back() - bases_.front()) / static_cast<std::int64_t>(known) : 0;
    std::int64_t base = bases_.back();
    for (std::size_t i = known; i < page && i < counts_.size(); ++i) {
      base += counts_[i] >= 0 ? counts_[i] : claims_[i].ids != nullptr ? claims_[i].ids->drawn : mean;
    }
    return base;
  }

  // A page with placeholders whose start became known, and where.
  struct Based {
    std::size_t page;
    std::int64_t base;
  };

  // Both return the pages with placeholders whose claims now hold.
  std::vector<Based> SetCount(std::size_t page, std::int64_t count) {
    std::lock_guard lock(mutex_);
    if (counts_[page] >= 0) return {};
    counts_[page] = count;
    return advance();
  }

  // The page drew `ids` as placeholders; they do not change any more.
  std::vector<Based> Claim(std::size_t page, const util::PlaceholderIds& ids, bool wellFormed) {
    std::lock_guard lock(mutex_);
    claims_[page] = {&ids, wellFormed};
    return advance();
  }

 private:
  struct Placeholders {
    const util::PlaceholderIds* ids = nullptr;
    bool wellFormed = false;
  };

  // bases_ reaches one page further once the count of its last page is
  // known, or its claim holds there.
  std::vector<Based> advance() {
    std::vector<Based> based;
    for (std::size_t last = bases_.size() - 1; last < counts_.size(); ++last) {
      if (counts_[last] < 0) {
        const Placeholders& claim = claims_[last];
        if (claim.ids == nullptr || !util::RenumbersExactly(*claim.ids, claim.wellFormed, bases_.back())) break;
        counts_[last] = claim.ids->drawn;
        based.push_back({last, bases_.back()});
      }
      bases_.push_back(bases_.back() + counts_[last]);
    }
    return based;
  }

  std::mutex mutex_;
  std::vector<std::int64_t> counts_;
  std::vector<Placeholders> claims_;
  // bases_[i]: where page i starts, for the pages whose counts before them
  // are known.
  std::vector<std::int64_t> bases_;
};

// One page of the walk and what its work made of it, waiting for its turn
// to be taken.
struct PageWork {
  std::string path;
  std::string key;
  // A page with this key came earlier in the walk: this one adds to that
  // page's entry, so it is prepared when its turn comes, on the run's
  // storage.
  bool again = false;
  // The data file's entry for the key, if any.
  const types::PageData* stored = nullptr;
  bool prepared = false;
  // The page drew placeholders (`ids`) that are not replaced yet.
  bool placeholders = false;
  // Who gives a page with placeholders its real ids and stages it: the
  // first thread to take it once its claim holds (a worker) or its turn
  // comes.
  enum Finish : int { Working, Claimed, Taken, Finished };
  std::atomic<int> finish{Working};
  util::PlaceholderIds ids;
  bool wellFormed = false;
  // Where its internal ids started and where they ended, once they are
  // real.
  std::int64_t firstId = 0;
  std::int64_t lastId = 0;
  log::Batch lines;
  types::PageData entry;
  // The entry as the data file holds it, written with the page's real ids
  // (none where it could not be written: writing the data file reports
  // why).
  std::optional<std::string> written;
  // The template until it is staged, then written under a temporary name
  // until the run commits.
  std::string rendered;
  files::StagedFile staged;
  std::optional<Error> stageError;
  std::optional<Error> error;
  std::exception_ptr failure;
};

// The ids of the records a page added to its entry.
template <class Call>
void forEachRecordId(types::PageData& entry, Call call) {
  for (types::TextRecord& record : entry.Text) call(record.Id);
  for (types::Image& record : entry.Images) call(record.Id);
  for (types::Anchor& record : entry.Anchors) call(record.Id);
  for (types::Translations& record : entry.Translations) call(record.Id);
}

// Whether every placeholder in the page's outputs is whole: a log content
// can cut one.
bool placeholdersWhole(PageWork& page) {
  bool whole = checkPlaceholders(page.rendered, page.ids);
  for (const log::Batch::Chunk& chunk : page.lines.Chunks()) {
    whole = whole && checkPlaceholders(chunk.bytes, page.ids);
  }
  forEachRecordId(page.entry, [&](const std::string& id) { whole = whole && checkPlaceholders(id, page.ids); });
  return whole;
}

// Gives the page its real ids from `base`.
void renumber(PageWork& page, std::int64_t base) {
  replacePlaceholders(page.rendered, page.ids, base);
  for (log::Batch::Chunk& chunk : page.lines.Chunks()) replacePlaceholders(chunk.bytes, page.ids, base);
  forEachRecordId(page.entry, [&](std::string& id) { replacePlaceholders(id, page.ids, base); });
  page.firstId = base;
  page.lastId = base + page.ids.drawn;
  page.placeholders = false;
}

// The pages of one run and what the data file held for them. Pages are
// loaded, prepared and rendered side by side (the pool's jobs), each once;
// their log lines, files and entries are taken one page after the other in
// walk order, and their internal ids are those of one page after the other.
// A page whose ids' start is not known yet draws placeholders, which are
// replaced by the real ids once the start is known, in its work or in its
// turn. When a placeholder would not become what the real id gives (a key
// of the page equals a real id, an id of another length would cut a log
// content elsewhere), the page is prepared again in its turn. The first
// page that fails stops the run: nothing of the pages after it is taken.
class Run {
 public:
  Run(types::PageDataStorage& storage, std::string outputDirectory)
      : storage_(storage), outputDirectory_(std::move(outputDirectory)) {}

  // Writes the data file at `path` while the pages are taken, as far as the
  // pages allow (see streamThrough).
  void StreamDataFile(std::string path) { dataFile_ = std::move(path); }

  // The templates of the run and then the data file wait here, so that
  // they replace the files of the last run together or not at all.
  files::WriteBatch& batch() { return batch_; }
  bool PreparedAny() const { return !prepared_.empty(); }

  // Prepares the pages in order; the first failure stops the run.
  Status PrepareAll(const std::vector<Page>& walked) {
    std::vector<PageWork> pages(walked.size());
    std::unordered_set<std::string_view, text::SeededHash> keys;
    for (std::size_t i = 0; i < walked.size(); ++i) {
      PageWork& page = pages[i];
      page.path = walked[i].path;
      page.key = walked[i].key;
      page.again = !keys.insert(page.key).second;
      if (auto found = storage_.find(page.key); found != storage_.end() && !page.again) {
        page.stored = &found->second;
      }
    }
    planStream(pages);
    counter_ = util::InternalIdCounter();
    IdPlan plan(pages.size(), counter_);
    log::Progress progress(pages.size());
    std::optional<Error> failed;
    // The largest pages take longest.
    std::vector<std::uint64_t> sizes;
    if (pool::Jobs() > 1) {
      sizes.reserve(pages.size());
      for (const PageWork& page : pages) sizes.push_back(files::SizeOf(page.path).value_or(0));
    }
    pool::RunOrdered(
        pages.size(), [&](std::size_t i) { work(pages[i], i, plan, pages); },
        [&](std::size_t i) {
          PageWork& page = pages[i];
          Status committed = commit(page, i, plan);
          progress.Advance(page.path);
          if (committed) {
            streamThrough(i);
            return true;
          }
          failed = std::move(committed.error());
          return false;
        },
        sizes);
    util::SetInternalIdCounter(counter_);
    if (failed) return std::unexpected(std::move(*failed));
    return Ok();
  }

  bool WasPrepared(const std::string& key) const { return prepared_.contains(key); }

  // The data file as streamed and completed, when the run went through and
  // every entry could go out in the file's order; otherwise nothing (and
  // the caller writes the data file whole).
  std::optional<files::StagedFile> FinishDataFile() {
    if (!staging_ || storage_.size() != streamKeys_.size()) return std::nullopt;
    for (; streamed_ < streamKeys_.size(); ++streamed_) {
      if (!streamEntry(streamKeys_[streamed_])) return std::nullopt;
    }
    auto staged = staging_->Finish();
    staging_.reset();
    if (!staged) return std::nullopt;
    return std::move(*staged);
  }

  // The entries of the pages prepared side by side, as the data file holds
  // them, by key.
  const std::string* Written(std::string_view key) const {
    const auto found = written_.find(key);
    return found == written_.end() ? nullptr : &found->second;
  }

  // "Prepared 3 pages: 40 texts, 2 images, 12 anchors, 1 translation
  // block, 0 warnings" for the pages prepared so far.
  std::string Summary(std::size_t warnings) const {
    std::size_t texts = 0, images = 0, anchors = 0, blocks = 0;
    for (const std::string& key : prepared_) {
      const types::PageData& entry = storage_.at(key);
      texts += entry.Text.size();
      images += entry.Images.size();
      anchors += entry.Anchors.size();
      blocks += entry.Translations.size();
    }
    return "Prepared " + log::Count(prepared_.size(), "page") + ": " + log::Count(texts, "text") + ", " +
           log::Count(images, "image") + ", " + log::Count(anchors, "anchor") + ", " +
           log::Count(blocks, "translation block") + ", " + log::Count(warnings, "warning");
  }

 private:
  // Pages whose claims hold now, finished here and by the run's threads
  // that have nothing else to do (when the start of a page that took long
  // becomes known, the many pages after it that waited for it are
  // finished side by side), unless another thread took them first.
  void finishOthers(const std::vector<IdPlan::Based>& based, std::vector<PageWork>& pages) {
    pool::Share(based.size(), [&](std::size_t k) {
      const IdPlan::Based& ready = based[k];
      PageWork& page = pages[ready.page];
      int claimed = PageWork::Claimed;
      if (!page.finish.compare_exchange_strong(claimed, PageWork::Taken, std::memory_order_acquire)) return;
      try {
        renumber(page, ready.base);
        stage(page);
      } catch (...) {
        page.failure = std::current_exception();
      }
      page.finish.store(PageWork::Finished, std::memory_order_release);
      page.finish.notify_all();
    });
  }

  void work(PageWork& page, std::size_t index, IdPlan& plan, std::vector<PageWork>& pages) {
    if (page.again) return;
    try {
      auto document = util::LoadHtml(page.path);
      if (!document) {
        page.error = std::move(document.error());
        finishOthers(plan.SetCount(index, 0), pages);
        return;
      }
      if (const std::optional<std::int64_t> base = plan.BaseOf(index); base && !placeholdersForTesting) {
        page.firstId = *base;
        page.lastId = *base;
        {
          const DrawingIds drawing(&page.lastId);
          prepare(page, **document);
        }
        const std::vector<IdPlan::Based> based = plan.SetCount(index, page.lastId - page.firstId);
        stage(page);
        finishOthers(based, pages);
        return;
      }
      const std::int64_t width = static_cast<std::int64_t>(util::DigitsOf(plan.Estimate(index) + 1)) + 1 +
                                 (placeholdersForTesting ? placeholderLengthErrorForTesting : 0);
      page.ids.width = static_cast<std::size_t>(std::max<std::int64_t>(width, 2));
      page.placeholders = true;
      {
        const DrawingIds drawing(&page.ids);
        prepare(page, **document);
      }
      document->reset();
      page.wellFormed = placeholdersWhole(page);
      page.finish.store(PageWork::Claimed, std::memory_order_release);
      // This page's and later ones' claims may hold now.
      finishOthers(plan.Claim(index, page.ids, page.wellFormed), pages);
    } catch (...) {
      page.failure = std::current_exception();
    }
  }

  // The page's steps and rendering, with its lines collected.
  void prepare(PageWork& page, html::Document& document) {
    page.lines.Open();
    log::Info({"Prepare ", page.path});
    if (page.stored != nullptr) {
      page.entry = *page.stored;
      types::ResetContent(page.entry);
    }
    html::HtmlNode& root = *document.root();
    prepareLoadedPage(root, page.key, page.entry);
    page.rendered = util::RenderHtml(root);
    page.lines.Close();
    page.prepared = true;
  }

  // Stages the page's template and writes its entry, with its real ids.
  void stage(PageWork& page) {
    auto staged = util::StageRenderedHtml(pagePath(outputDirectory_, page.key), page.rendered);
    if (staged) {
      page.staged = std::move(*staged);
    } else {
      page.stageError = std::move(staged.error());
    }
    std::string().swap(page.rendered);
    if (auto written = types::WritePageDataEntry(page.key, page.entry)) page.written = std::move(*written);
  }

  Status commit(PageWork& page, std::size_t index, IdPlan& plan) {
    // A page that claimed placeholders may be finished by a worker right
    // now: nothing of it is read before that is settled.
    if (page.finish.load(std::memory_order_acquire) != PageWork::Working) {
      int claimed = PageWork::Claimed;
      if (page.finish.compare_exchange_strong(claimed, PageWork::Taken, std::memory_order_acquire)) {
        // No worker took it: its claim does not hold, or it held after
        // the last worker was done.
        if (util::RenumbersExactly(page.ids, page.wellFormed, counter_)) {
          renumber(page, counter_);
          stage(page);
        }
      } else {
        for (int state = claimed; state != PageWork::Finished; state = page.finish.load(std::memory_order_acquire)) {
          page.finish.wait(state, std::memory_order_acquire);
        }
      }
    }
    if (page.failure) std::rethrow_exception(page.failure);
    if (page.again || page.placeholders || (page.prepared && page.firstId != counter_)) {
      // Prepared now on this thread, from the run's counter.
      log::Info({"Prepare ", page.path});
      const std::int64_t first = counter_;
      Status prepared = [&] {
        const DrawingIds drawing(&counter_);
        return prepareInTurn(page);
      }();
      // Pages whose claims hold now are finished in their turns.
      (void)plan.SetCount(index, counter_ - first);
      return prepared;
    }
    if (page.error) {
      log::Info({"Prepare ", page.path});
      return std::unexpected(std::move(*page.error));
    }
    page.lines.Write();
    counter_ = page.lastId;
    if (page.stageError) return std::unexpected(std::move(*page.stageError));
    batch_.Add(std::move(page.staged));
    storage_.insert_or_assign(page.key, std::move(page.entry));
    prepared_.insert(page.key);
    if (page.written) written_.insert_or_assign(page.key, std::move(*page.written));
    return Ok();
  }

  // A page prepared in its turn, on the run's storage: one whose key an
  // earlier page had already (its records add to that page's entry), or
  // one whose placeholders did not renumber exactly. If the page fails,
  // its entry goes back to what it was before.
  Status prepareInTurn(const PageWork& page) {
    // The entry changes: it is written with the data file.
    written_.erase(page.key);
    std::optional<types::PageData> before;
    if (auto found = storage_.find(page.key); found != storage_.end()) {
      before = found->second;
      if (!prepared_.contains(page.key)) types::ResetContent(found->second);
    }
    auto prepared = PrepareHtmlFile(page.path, page.key, outputDirectory_, storage_, &batch_);
    if (!prepared) {
      if (before) {
        storage_.insert_or_assign(page.key, std::move(*before));
      } else {
        storage_.erase(page.key);
      }
      return std::unexpected(std::move(prepared.error()));
    }
    prepared_.insert(std::move(*prepared));
    return Ok();
  }

  // The data file of a run that goes through holds an entry for each key of
  // the walk, in natural order. An entry is final once the last page with
  // its key is taken, and written out once the entries before it are: the
  // file grows while the pages are taken, when the walk's order is close to
  // the file's, and an entry's text is freed as soon as it is written.
  void planStream(const std::vector<PageWork>& pages) {
    streamKeys_.clear();
    lastTurns_.clear();
    streamed_ = 0;
    streamOpen_ = true;
    staging_.reset();
    if (dataFile_.empty()) return;
    std::unordered_map<std::string_view, std::size_t, text::SeededHash> last;
    for (std::size_t i = 0; i < pages.size(); ++i) last.insert_or_assign(pages[i].key, i);
    for (const auto& [key, turn] : last) streamKeys_.emplace_back(key);
    types::SortNatural(streamKeys_, [](const std::string& key) { return std::string_view(key); });
    lastTurns_.reserve(streamKeys_.size());
    for (const std::string& key : streamKeys_) lastTurns_.push_back(last.at(key));
  }

  // Writes the entries that page `turn`, just taken, left final and next in
  // the file. Where the data file cannot be written so, the stream stops and
  // the data file is written whole at the end (which reports what fails).
  void streamThrough(std::size_t turn) {
    while (streamOpen_ && streamed_ < streamKeys_.size() && lastTurns_[streamed_] <= turn) {
      if (!staging_) {
        auto opened = files::StagingFile::Open(dataFile_, kDataFileMode);
        if (!opened) {
          streamOpen_ = false;
          return;
        }
        staging_ = std::move(*opened);
      }
      if (!streamEntry(streamKeys_[streamed_])) {
        streamOpen_ = false;
        staging_.reset();
        return;
      }
      ++streamed_;
    }
  }

  // Appends the entry of `key` as the data file holds it.
  bool streamEntry(const std::string& key) {
    if (const auto found = written_.find(key); found != written_.end()) {
      if (!staging_->Append(found->second)) return false;
      written_.erase(found);
      return true;
    }
    const auto entry = storage_.find(key);
    if (entry == storage_.end()) return false;
    auto text = types::WritePageDataEntry(key, entry->second);
    return text && staging_->Append(*text);
  }

  types::PageDataStorage& storage_;
  std::string outputDirectory_;
  std::string dataFile_;
  std::vector<std::string> streamKeys_;
  std::vector<std::size_t> lastTurns_;  // of the last page with each key
  std::size_t streamed_ = 0;            // keys whose entries are written
  bool streamOpen_ = true;
  std::optional<files::StagingFile> staging_;
  std::unordered_set<std::string, text::SeededHash, std::equal_to<>> prepared_;
  std::unordered_map<std::string, std::string, text::SeededHash, std::equal_to<>> written_;
  // The counter as the pages taken so far leave it.
  std::int64_t counter_ = 0;
  files::WriteBatch batch_;
};

// Frees the entries side by side: one after the other, freeing the records
// of a large site takes longer than the rest of a run's end.
void release(types::PageDataStorage& storage) {
  std::vector<types::PageData*> entries;
  entries.reserve(storage.size());
  for (auto& [key, entry] : storage) entries.push_back(&entry);
  pool::RunEach(entries.size(), [&](std::size_t i) { *entries[i] = types::PageData(); });
  storage.clear();
}

// The run up to its summary.
void prepareRun(const PrepareOptions& options, std::vector<Error>& errors, Run& run,
                types::PageDataStorage& storage) {
  const std::string dataFile = GetDataFile(options);
  // Runs on one data file take turns, so that neither loses the other's
  // entries. Where no lock can be had for another reason (a missing
  // directory, no right to create the file), the run goes on and writing
  // reports what is wrong.
  auto lock = files::LockFile(dataFile, kDataFileMode, kDataFileLockWait);
  if (!lock && lock.error().Is(files::kFileBusy)) {
    errors.emplace_back("data file " + dataFile + " is in use by another run");
    return;
  }
  const bool madeForLock = lock && lock->created();

  // The pages are checked before the data file is read: it may be one of
  // them.
  auto pages = findPages(options);
  if (!pages) {
    errors.push_back(std::move(pages.error()));
    return;
  }
  const std::size_t errorsBefore = errors.size();
  checkKeys(*pages, errors);
  checkTargets(options, *pages, errors);
  if (errors.size() != errorsBefore) return;

  if (!madeForLock && files::Stat(dataFile)) {
    const Status loaded = loadDataFile(dataFile, storage);
    log::Info({"Loaded data file ", dataFile});
    // Writing would replace the file by one without its entries.
    if (!loaded) {
      log::Error({"Error ", loaded.error().Message(), " while reading data file ", dataFile});
      errors.push_back(loaded.error());
      return;
    }
  }

  std::vector<std::string> pagesToDelete;
  pagesToDelete.reserve(storage.size());
  for (const auto& [key, entry] : storage) pagesToDelete.push_back(key);
  // Deleted in the order the data file shows them.
  std::sort(pagesToDelete.begin(), pagesToDelete.end(), types::NaturalLess);

  if (pages->empty()) log::Warn({"No page found in ", options.Input});
  run.StreamDataFile(dataFile);
  const Status prepared = run.PrepareAll(*pages);
  // After a run that stopped early, pages not reached are not gone.
  if (prepared) {
    for (const std::string& key : pagesToDelete) {
      if (run.WasPrepared(key)) continue;
      log::Info({"Delete ", key});
      storage.erase(key);
    }
  } else {
    errors.push_back(prepared.error());
  }

  // The data file comes last in the batch: when anything cannot be
  // staged, no template is replaced either, so the data file always
  // matches the templates it names.
  Status written = Ok();
  if (std::optional<files::StagedFile> streamed = prepared ? run.FinishDataFile() : std::nullopt) {
    run.batch().Add(std::move(*streamed));
  } else {
    std::vector<std::string> parts;
    auto pieces = types::WritePageDataStorageParts(
        storage, [&](std::string_view key) { return run.Written(key); }, parts);
    if (!pieces) {
      errors.push_back(std::move(pieces.error()));
      return;
    }
    written = run.batch().Stage(dataFile, *pieces, kDataFileMode);
  }
  if (written) written = run.batch().Commit();
  if (!written) {
    errors.push_back(std::move(written.error()));
    return;
  }
  log::Info({"Saved data file ", dataFile});
}

}  // namespace

void PlaceholderIdsForTesting(bool always, int lengthError) {
  placeholdersForTesting = always;
  placeholderLengthErrorForTesting = lengthError;
}

std::string GetDataFile(const PrepareOptions& options) {
  const std::string_view name =
      options.DataFile.empty() ? kDefaultDataFile : std::string_view(options.DataFile);
  if (name.starts_with('/')) return std::string(name);
  return files::JoinPath(options.Output, name);
}

void preparePage(html::HtmlNode& document, types::PageData& entry) {
  // The order fixes the order in which internal ids are drawn and the order
  // of attributes on elements that several steps touch.
  const PageElements elements = findPageElements(document);
  prepareLanguage(document, entry);
  prepareTitle(document, entry);
  for (std::size_t i = 0; i < std::size(kMetaNames); ++i) markMeta(elements.metas[i], entry, kMetaNames[i]);
  markImages(elements.images, entry);
  markAnchors(elements.anchors, entry);
  prepareTextNodes(document, entry);
  markTranslationBlocks(elements.translationBlocks, entry);
}

std::string PageKeyOf(const std::string& input, const std::string& path, bool tree) {
  if (!tree || path.size() <= input.size() || !path.starts_with(input)) return files::BaseOf(path);
  // The walk names an entry by the input, a slash unless the input ends in
  // one, and the names below it.
  std::string_view relative = std::string_view(path).substr(input.size());
  while (relative.starts_with('/')) relative.remove_prefix(1);
  return files::CleanPath(relative);
}

Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& outputDirectory,
                                    types::PageDataStorage& storage, files::WriteBatch* batch) {
  return PrepareHtmlFile(inputPath, files::BaseOf(inputPath), outputDirectory, storage, batch);
}

Result<std::string> PrepareHtmlFile(const std::string& inputPath, const std::string& key,
                                    const std::string& outputDirectory, types::PageDataStorage& storage,
                                    files::WriteBatch* batch) {
  auto document = util::LoadHtml(inputPath);
  if (!document) return std::unexpected(std::move(document.error()));
  html::HtmlNode& root = *(*document)->root();
  prepareLoadedPage(root, key, storage[key]);
  const std::string templatePath = pagePath(outputDirectory, key);
  if (Status saved =
          batch != nullptr ? util::StageHtml(templatePath, root, *batch) : util::SaveHtml(templatePath, root);
      !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return key;
}

void PrepareTemplate(const PrepareOptions& options, std::vector<Error>& errors) {
  const std::size_t warningsBefore = log::WarningCount();
  types::PageDataStorage storage;
  Run run(storage, options.Output);
  prepareRun(options, errors, run, storage);
  log::Info(run.Summary(log::WarningCount() - warningsBefore));
  if (pool::ProcessEndsWithCommand()) {
    pool::LeaveToProcessEnd(std::move(storage));
  } else {
    release(storage);
  }
}

}  // namespace zarn::prepare
