// Lexer throughput on a generated page of about 4 MB of realistic markup:
// navigation, articles with inline markup, references, tables, forms,
// comments, scripts and styles, partly non-ASCII text.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "libraries/markup/html/lexer/lexer.h"

namespace zarn::html {
namespace {

// Appends whole sections until the page has reached `targetBytes`, so the result runs past the
// target by up to one section plus the closing tags. The section number is all that varies between
// sections, so a given target yields the same page on each run and timings can be compared.
std::string generatePage(std::size_t targetBytes) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Beispielseite &ndash; Handbuch</title>\n"
      "<link rel=\"stylesheet\" href=\"/assets/site.css?v=3&amp;t=1\">\n"
      "<style>body { margin: 0 auto; max-width: 72em; } p > a:hover { color: #c00; }</style>\n"
      "</head>\n<body class=\"page manual\">\n";
  for (std::size_t section = 0; page.size() < targetBytes; ++section) {
    const std::string n = std::to_string(section);
    page +=
        "<nav id=\"nav-" + n +
        "\" class=\"menu\">\n  <ul>\n"
        "    <li><a href=\"/index.html\" title=\"Start\">Start</a></li>\n"
        "    <li class=\"active\"><a href=\"/docs/kapitel-" +
        n + ".html#oben\">Kapitel " + n +
        "</a></li>\n"
        "    <li><a href=\"/kontakt.html?from=nav&amp;id=" +
        n +
        "\">Kontakt</a></li>\n  </ul>\n</nav>\n"
        "<!-- section " +
        n + " -->\n<article data-section=\"" + n +
        "\">\n"
        "<h2 id=\"s" +
        n +
        "\">Gr\xC3\xB6\xC3\x9F"
        "ere &Auml;nderungen im Abschnitt " +
        n +
        "</h2>\n"
        "<p>Die Konfiguration wird in der Datei <code>/etc/zarn/site.yaml</code> gelesen. "
        "Werte wie <em>sprache</em>, <strong>titel</strong> und <a href=\"#s" +
        n +
        "\">Verweise</a> werden &uuml;bernommen; Preise in &euro; und &copy; 2024 bleiben erhalten.</p>\n"
        "<p>Caf\xC3\xA9, na\xC3\xAFve, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E, &#x2014; &#8230; und "
        "<img src=\"/img/bild-" +
        n +
        ".png\" alt=\"Ein Bild &amp; eine Beschreibung\" width=640 height=480 loading=lazy> "
        "stehen im Flie\xC3\x9Ftext.<br>\nEine zweite Zeile mit <span class=\"note\">Hinweis</span>.</p>\n"
        "<table class=\"data\">\n<thead><tr><th>Name</th><th>Wert</th></tr></thead>\n<tbody>\n"
        "<tr><td>alpha</td><td>1&nbsp;000</td></tr>\n<tr><td>beta</td><td>2&nbsp;500</td></tr>\n"
        "</tbody>\n</table>\n"
        "<form action=\"/suche\" method=\"get\"><input type=\"text\" name=\"q\" placeholder=\"Suche "
        "&hellip;\" "
        "required><button type=submit>Los</button></form>\n"
        "<script>var items = [1, 2, 3]; if (items.length < 4 && ready) { start('" +
        n + "'); }</script>\n</article>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

void BM_LexPage(benchmark::State& state) {
  const std::string page = generatePage(4 << 20);
  // Counted over all iterations and divided by their number at the end, which gives the tokens of
  // one page.
  std::size_t tokens = 0;
  for (auto _ : state) {
    // A lexer runs through its input once, so each iteration makes a new one; it reads `page` in
    // place, which therefore lives outside the loop.
    Lexer lexer(page);
    // The tree builder switches to script and style text after those tags;
    // do the same so their content is lexed as it is in a real parse.
    for (;;) {
      const HtmlToken& token = lexer.Next();
      if (token.type == TokenType::EndOfFile) break;
      // The switch has to come before the following Next() call, which already lexes the element's
      // content. `token` stays readable across SetState(), since only Next() reuses it. Nothing
      // switches back here: the matching end tag closes the text in the lexer itself. Title text
      // goes to RcData because references such as &ndash; are still decoded there, unlike in style
      // text.
      if (token.type == TokenType::StartTag) {
        if (token.name == "script") lexer.SetState(LexerState::ScriptData);
        if (token.name == "style" || token.name == "title") {
          lexer.SetState(token.name == "style" ? LexerState::RawText : LexerState::RcData);
        }
      }
      // EndOfFile leaves the loop above and is not counted.
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["tokens"] =
      benchmark::Counter(static_cast<double>(tokens) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LexPage)->Unit(benchmark::kMillisecond);

// Measures decoding alone, on at least 1 MiB of one repeated sentence. It mixes named and
// hexadecimal references with plain text, and &notit; takes the path of a legacy name without a
// semicolon, decoding to the not sign followed by "it;".
void BM_DecodeCharacterReferences(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20))
    text += "Preis: 10&nbsp;&euro; &amp; mehr &lt;b&gt; &#x2014; &notit; Text ohne Verweis. ";
  for (auto _ : state) {
    // The returned string is built and destroyed in each iteration, so its allocation is part of
    // the time.
    benchmark::DoNotOptimize(DecodeCharacterReferences(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeCharacterReferences)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::html
