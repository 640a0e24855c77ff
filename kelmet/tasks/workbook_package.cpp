// The package's relationship parts, the workbook's list of sheets and the
// shared strings, each parsed as a stream of events.
#include "kelmet/tasks/workbook_package.h"

#include <algorithm>
#include <map>

#include "kelmet/tasks/fields_workbook.h"
#include "kelmet/tasks/workbook_parts.h"
#include "kelmet/tasks/workbook_reader.h"
#include "kelmet/tasks/workbook_xml.h"

namespace kelmet {

namespace {

constexpr std::string_view kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

// The transitional and the strict variant of the format name this namespace differently; either is
// accepted.
bool isRelationshipSpace(std::string_view space) {
  return space == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
         space == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

// The size is compared first because the subtraction would wrap round for a text shorter than the
// end. Matching only the end of a relationship's type lets one test serve both variants' prefixes.
bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

struct Relationship {
  std::string type;
  std::string target;  // the part's name, resolved
};

// A part's name from a relationship's target, relative to the folder of the
// part that holds the relationship (or absolute, from the package's root).
std::string resolve(const std::string& from, std::string_view target) {
  // From "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". When from is
  // empty or has no slash, rfind gives npos and npos + 1 wraps to 0, so the folder is empty.
  std::string path = target.substr(0, 1) == "/" ? std::string() : from.substr(0, from.rfind('/') + 1);
  path += target.substr(0, 1) == "/" ? target.substr(1) : target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." that would climb above the root is dropped: "xl/../../a.xml" becomes "a.xml".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string name;
  // Joined without a leading slash, the same form as "_rels/.rels", so absolute and relative
  // targets give the same name for one part.
  for (const std::string& part : parts) name += (name.empty() ? "" : "/") + part;
  return name;
}

// The relationships part of a part: its folder's _rels/NAME.rels.
std::string relationshipsOf(const std::string& part) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a part at the root, "workbook.xml",
  // gives "_rels/workbook.xml.rels".
  const std::size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// Collects one part's relationships by id. It keeps references to the source name and the map, so
// both must outlive the parse.
class RelationshipEvents : public XmlEvents {
 public:
  RelationshipEvents(const std::string& source, std::map<std::string, Relationship>& found)
      : source_(source), found_(found) {}
  void start(const XmlName& name, const XmlAttributes& attributes) override {
    if (name.space != kPackageRelationships || name.local != "Relationship") return;
    const char* id = attributes.find("Id");
    const char* type = attributes.find("Type");
    const char* target = attributes.find("Target");
    const char* mode = attributes.find("TargetMode");
    if (id == nullptr || type == nullptr || target == nullptr) return;
    // An external target names something outside the package and must not be resolved as a part's
    // name.
    if (mode != nullptr && std::string_view(mode) == "External") return;
    // emplace keeps the first relationship when an id comes twice.
    found_.emplace(id, Relationship{type, resolve(source_, target)});
  }
  void end(const XmlName&) override {}

 private:
  const std::string& source_;
  std::map<std::string, Relationship>& found_;
};

// The relationships of the part `source` (none when it has no such part).
bool relationships(WorkbookParts& parts, const std::string& source, std::map<std::string, Relationship>& found,
                   std::string& error) {
  // An empty source stands for the package itself. A missing relationships part is no error: found
  // stays as it was, and the caller decides whether it can do without.
  const std::string name = source.empty() ? "_rels/.rels" : relationshipsOf(source);
  if (!parts.has(name)) return true;
  RelationshipEvents events(source, found);
  return parsePart(parts, name, events, error);
}

// The relationship ids of the workbook's sheets, in their order.
class SheetListEvents : public XmlEvents {
 public:
  explicit SheetListEvents(std::vector<std::string>& ids) : ids_(ids) {}
  void start(const XmlName& name, const XmlAttributes& attributes) override {
    if (!isSpreadsheetSpace(name.space)) return;
    if (name.local == "sheets") inSheets_ = true;
    // A sheet element counts only inside sheets; one without an id in a relationship namespace is
    // skipped by the test below.
    if (name.local != "sheet" || !inSheets_) return;
    if (const char* id = attributes.find("id", isRelationshipSpace); id != nullptr) ids_.push_back(id);
  }
  void end(const XmlName& name) override {
    if (isSpreadsheetSpace(name.space) && name.local == "sheets") inSheets_ = false;
  }

 private:
  std::vector<std::string>& ids_;
  bool inSheets_ = false;
};

// Gathers the text of each si element: start clears the buffer, the t elements inside append to
// it, so the runs "Ab" and "cd" make "Abcd", and the end of si stores the result. An empty si is
// stored too, because cells refer to shared strings by index and a gap would shift those after it.
class SharedStringEvents : public XmlEvents {
 public:
  explicit SharedStringEvents(std::vector<std::string>& strings) : strings_(strings) {}
  void start(const XmlName& name, const XmlAttributes&) override {
    if (!isSpreadsheetSpace(name.space)) return;
    if (name.local == "si") {
      inString_ = true;
      text_.clear();
    } else if (name.local == "rPh") {
      // Phonetic hints (rPh) hold t elements of their own, which are not part of the cell's value;
      // while this count is above zero their text is left out.
      ++phonetic_;
    } else if (name.local == "t" && inString_ && phonetic_ == 0) {
      inText_ = true;
    }
  }
  void end(const XmlName& name) override {
    if (!isSpreadsheetSpace(name.space)) return;
    if (name.local == "t") {
      inText_ = false;
    } else if (name.local == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (name.local == "si" && inString_) {
      inString_ = false;
      // Tested before the push, so the list never grows past the bound.
      if (strings_.size() >= kCellsMost)
        return fail("more shared strings than the " + std::to_string(kCellsMost) + " cells a sheet may have");
      strings_.push_back(unescapedRuns(text_));
      // Measured after unescaping, since a run such as _x000D_ takes seven bytes but stands for
      // one character.
      if (characterCount(strings_.back()) > kCellLongest)
        fail("a string longer than the " + std::to_string(kCellLongest) + " characters a cell holds");
    }
  }
  void text(std::string_view text) override {
    if (!inText_) return;
    // Checked as it grows, so that no string is held much past the bound: a
    // character takes at most 7 bytes (as a _xHHHH_ run).
    if (text_.size() + text.size() > 7 * kCellLongest)
      return fail("a string longer than the " + std::to_string(kCellLongest) + " characters a cell holds");
    text_ += text;
  }

 private:
  std::vector<std::string>& strings_;
  std::string text_;
  bool inString_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
};

}  // namespace

bool isSpreadsheetSpace(std::string_view space) {
  return space == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         space == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

// Follows the links from the package's root to the main part, reads that part's sheet ids and
// looks them up in its own relationships. The plan's names should be empty on entry: sheet is
// tested for emptiness to tell whether one was found, and sharedStrings is left alone when the
// workbook links none.
bool findFirstSheet(WorkbookParts& parts, WorkbookPlan& plan, std::string& error) {
  std::map<std::string, Relationship> root;
  if (!relationships(parts, "", root, error)) return false;
  std::string workbook;
  for (const auto& [id, relationship] : root)
    if (endsWith(relationship.type, "/officeDocument")) workbook = relationship.target;
  if (workbook.empty()) {
    error = "it is not a workbook (_rels/.rels names no main part)";
    return false;
  }
  std::vector<std::string> sheets;
  SheetListEvents list(sheets);
  if (!parsePart(parts, workbook, list, error)) return false;
  std::map<std::string, Relationship> links;
  if (!relationships(parts, workbook, links, error)) return false;
  // Walks the ids in the workbook's order, not the map's, where "rId10" sorts before "rId2". Ids
  // without a relationship and sheets of another type, such as chart sheets, are passed over.
  for (const std::string& id : sheets) {
    const auto found = links.find(id);
    if (found != links.end() && endsWith(found->second.type, "/worksheet")) {
      plan.sheet = found->second.target;
      break;
    }
  }
  if (plan.sheet.empty()) {
    error = workbook + ": the workbook has no worksheet";
    return false;
  }
  for (const auto& [id, relationship] : links)
    if (endsWith(relationship.type, "/sharedStrings")) plan.sharedStrings = relationship.target;
  return true;
}

// Appends to strings in document order, so the caller should pass an empty list for the indexes to
// match. After a failure, the strings read up to then are still in it.
bool readSharedStrings(WorkbookParts& parts, const std::string& name, std::vector<std::string>& strings,
                       std::string& error) {
  SharedStringEvents events(strings);
  return parsePart(parts, name, events, error);
}

}  // namespace kelmet
