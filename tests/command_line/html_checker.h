// A small strict reader of the page the HTML export writes, for the tests: it
// turns the page down when a character is not escaped, a tag is not one of the
// page's own, or the <pre> is not the only one, and otherwise gives back every
// row of the <pre> as (glyph, class) cells, the title and the colours of each class.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelmet::testing {

struct HtmlCell {
  char32_t glyph;
  std::string cls;
};

struct HtmlPage {
  std::u32string title;
  std::vector<std::vector<HtmlCell>> rows;
  // class -> (color, background), as written in the style sheet (lower case)
  std::map<std::string, std::pair<std::string, std::string>> colours;

  // A row's glyphs as UTF-8.
  std::string text(std::size_t row) const;
};

std::optional<HtmlPage> readHtmlPage(const std::string& html, std::string& error);

}  // namespace kelmet::testing
