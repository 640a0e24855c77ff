// The key help table against the program and its documents: every key of the key
// map has its row, and the README's key table and the manual page's KEYS section
// name every key of the table and describe the search prompt's keys alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelmet/shell/key_help.h"
#include "kelmet/shell/key_map.h"

namespace kelmet::testing {
namespace {

std::string readSource(const std::string& relative) {
  std::ifstream in(std::string(KELMET_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> splitNames(std::string names) {
  std::vector<std::string> out;
  for (std::size_t at; (at = names.find(", ")) != std::string::npos; names.erase(0, at + 2))
    out.push_back(names.substr(0, at));
  out.push_back(names);
  return out;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The README's key table: the names in its first column, and each row's text.
struct Document {
  std::set<std::string> names;
  std::vector<std::pair<std::string, std::string>> entries;  // names, description
};

Document readmeKeys() {
  Document doc;
  bool inTable = false;
  for (const std::string& line : lines(readSource("README.md"))) {
    if (line.rfind("| Keys | Action |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    const std::size_t bar = line.find('|', 1);
    const std::string keys = trim(line.substr(1, bar - 1));
    if (keys.find_first_not_of("-") == std::string::npos) continue;  // the rule under the head
    for (const std::string& name : splitNames(keys)) doc.names.insert(name);
    doc.entries.emplace_back(keys, line.substr(bar + 1));
  }
  return doc;
}

// The manual page's KEYS section: the .B tags and the text under each.
Document manualKeys() {
  Document doc;
  bool inKeys = false;
  for (const std::string& line : lines(readSource("man/kelmet.1"))) {
    if (line.rfind(".SH", 0) == 0) {
      inKeys = line == ".SH KEYS";
      continue;
    }
    if (!inKeys) continue;
    if (line.rfind(".B ", 0) == 0) {
      const std::string keys = line.substr(3);
      for (const std::string& name : splitNames(keys)) doc.names.insert(name);
      doc.entries.emplace_back(keys, "");
    } else if (line.rfind(".", 0) != 0 && !doc.entries.empty()) {
      doc.entries.back().second += " " + line;
    } else if (line.rfind(".PP", 0) == 0) {
      doc.entries.emplace_back("", "");  // the paragraphs after the list belong to no key
    }
  }
  return doc;
}

TEST(KeyTable, EveryKeyOfTheKeyMapHasItsRow) {
  std::multiset<KeyCode> described;
  for (const KeyHelp& row : keyHelp())
    for (KeyCode key : row.keys)
      if (key != keys::kNone) described.insert(key);
  for (const KeyBinding& binding : keyMap())
    EXPECT_EQ(described.count(binding.key), 1u) << "key 0x" << std::hex << binding.key;
}

TEST(KeyTable, TheReadmeAndTheManualPageNameEveryKey) {
  const Document readme = readmeKeys();
  const Document manual = manualKeys();
  ASSERT_FALSE(readme.names.empty());
  ASSERT_FALSE(manual.names.empty());
  for (const KeyHelp& row : keyHelp()) {
    for (const std::string& name : splitNames(row.names)) {
      EXPECT_TRUE(readme.names.count(name)) << name << " is missing from the README's key table";
      EXPECT_TRUE(manual.names.count(name)) << name << " is missing from the manual page's KEYS";
    }
  }
}

// What the search prompt's keys do, in the words both documents use for it.
TEST(KeyTable, BothDocumentsDescribeTheSearchPromptAlike) {
  const char* const kPromptKeys[] = {
      "Down/Up switch to the replacement field and back",
      "F3 or Enter in the search field finds the next occurrence",
      "F4 or Enter in the replacement field replaces every occurrence from the cursor on",
      "Esc closes the prompt",
  };
  for (const Document& doc : {readmeKeys(), manualKeys()}) {
    const auto f3 = std::find_if(doc.entries.begin(), doc.entries.end(),
                                 [](const auto& entry) { return entry.first == "F3"; });
    ASSERT_NE(f3, doc.entries.end());
    std::string text = f3->second;
    std::replace(text.begin(), text.end(), '\n', ' ');
    for (const char* phrase : kPromptKeys) EXPECT_NE(text.find(phrase), std::string::npos) << phrase << "\n in: " << text;
  }
}

}  // namespace
}  // namespace kelmet::testing
