// The test's reader of exported pages.
#include "tests/command_line/html_checker.h"

#include <regex>

#include "kelmet/platform/cp866.h"

namespace kelmet::testing {

namespace {

// Decodes escaped text: plain printable ASCII other than < > & " ', and
// references; false at anything else.
bool decodeText(const std::string& text, std::size_t& i, char32_t& c, std::string& error) {
  // On success i ends just past the character or reference that was read, so a caller's loop moves
  // on. On failure i stays where it was and error says why.
  const char byte = text[i];
  if (byte == '&') {
    const std::size_t semicolon = text.find(';', i);
    // The search for ';' runs on through the whole page, so the distance is bounded to keep a bare
    // '&' from pairing with a semicolon far away. The bound also leaves at most 7 digits after
    // "#x", which std::stoul can hold.
    if (semicolon == std::string::npos || semicolon - i > 10) {
      error = "a bare '&'";
      return false;
    }
    const std::string name = text.substr(i + 1, semicolon - i - 1);
    static const std::map<std::string, char32_t> kNamed = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"#39", '\''}};
    if (const auto found = kNamed.find(name); found != kNamed.end()) {
      c = found->second;
    } else if (name.size() > 2 && name[0] == '#' && name[1] == 'x' &&
               name.find_first_not_of("0123456789ABCDEFabcdef", 2) == std::string::npos) {
      // "&#x416;" arrives here as "#x416" and gives U+0416. The size check above requires at least
      // one digit after the x.
      c = static_cast<char32_t>(std::stoul(name.substr(2), nullptr, 16));
    } else {
      error = "an unknown reference &" + name + ";";
      return false;
    }
    i = semicolon + 1;
    return true;
  }
  if (byte == '<' || byte == '>' || byte == '"' || byte == '\'') {
    error = std::string("an unescaped '") + byte + "'";
    return false;
  }
  // The caller has already refused bytes from 0x7F up, so one byte is one whole character here.
  c = static_cast<unsigned char>(byte);
  ++i;
  return true;
}

}  // namespace

std::string HtmlPage::text(std::size_t row) const {
  std::string out;
  for (const HtmlCell& cell : rows.at(row)) appendUtf8(out, cell.glyph);
  return out;
}

std::optional<HtmlPage> readHtmlPage(const std::string& html, std::string& error) {
  // This comes before any parsing: every character outside ASCII has to be written as a reference,
  // and a tab or CR is refused as well.
  for (const char c : html) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x7F || (byte < 0x20 && byte != '\n')) {
      error = "a raw byte " + std::to_string(byte) + " (not escaped)";
      return std::nullopt;
    }
  }
  const std::size_t pre = html.find("<pre>");
  const std::size_t preEnd = html.find("</pre>");
  // The second search leaves out the '>' so that a later <pre> with attributes is found too.
  if (pre == std::string::npos || preEnd == std::string::npos || preEnd < pre ||
      html.find("<pre", pre + 1) != std::string::npos || html.find("</pre>", preEnd + 1) != std::string::npos) {
    error = "not exactly one <pre>";
    return std::nullopt;
  }

  HtmlPage page;
  // A rule spelled in another way, such as with upper-case digits, is not collected, and a span
  // that uses its class then fails below.
  const std::regex rule(R"(\.([a-z]+) \{ color: (#[0-9a-f]{6}); background: (#[0-9a-f]{6}); \})");
  for (std::sregex_iterator it(html.begin(), html.begin() + static_cast<long>(pre), rule), end; it != end; ++it)
    page.colours[(*it)[1]] = {(*it)[2], (*it)[3]};

  const std::size_t title = html.find("<title>");
  const std::size_t titleEnd = html.find("</title>");
  if (title == std::string::npos || titleEnd == std::string::npos) {
    error = "no title";
    return std::nullopt;
  }
  for (std::size_t i = title + 7; i < titleEnd;) {
    char32_t c;
    if (!decodeText(html, i, c, error)) return std::nullopt;
    page.title += c;
  }

  static const std::string kSpanOpen = "<span class=\"";
  std::string cls;  // empty outside a span
  page.rows.emplace_back();
  // Each pass takes one span tag, line end or character. Another tag falls through to decodeText,
  // which refuses its '<'.
  for (std::size_t i = pre + 5; i < preEnd;) {
    if (html.compare(i, kSpanOpen.size(), kSpanOpen) == 0) {
      const std::size_t close = html.find("\">", i + kSpanOpen.size());
      if (!cls.empty() || close == std::string::npos) {
        error = "a nested or broken span";
        return std::nullopt;
      }
      cls = html.substr(i + kSpanOpen.size(), close - i - kSpanOpen.size());
      // An empty class name fails here as well, since the rule pattern needs a letter, so an empty
      // cls can go on meaning "outside a span".
      if (page.colours.count(cls) == 0) {
        error = "a span of the class " + cls + ", which has no colours";
        return std::nullopt;
      }
      i = close + 2;
    } else if (html.compare(i, 7, "</span>") == 0) {
      if (cls.empty()) {
        error = "a </span> outside a span";
        return std::nullopt;
      }
      cls.clear();
      i += 7;
    } else if (html[i] == '\n') {
      if (!cls.empty()) {
        error = "a row ends inside a span";
        return std::nullopt;
      }
      page.rows.emplace_back();
      ++i;
    } else {
      char32_t c;
      if (!decodeText(html, i, c, error)) return std::nullopt;
      if (cls.empty()) {
        error = "text outside a span";
        return std::nullopt;
      }
      page.rows.back().push_back({c, cls});
    }
  }
  if (!page.rows.back().empty()) {
    error = "the last row has no line end";
    return std::nullopt;
  }
  // Each line end opened a new row, so "A\nB\n" has made three rows by now and the empty third one
  // goes.
  page.rows.pop_back();
  return page;
}

}  // namespace kelmet::testing
