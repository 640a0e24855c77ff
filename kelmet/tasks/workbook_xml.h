// The XML of a workbook's parts, read with Debian's libexpat as a stream of
// events a block at a time, so that a sheet of any size is never held whole.
// Names come with their namespace. A part that declares a document type (where
// entities would be defined) is refused at once, as no workbook has one, and so
// is a single tag longer than kTokenLongest, which the parser would otherwise
// have to hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmet {

class WorkbookParts;

inline constexpr std::size_t kTokenLongest = std::size_t{1} << 20;

// An element's or attribute's name: its namespace (empty for none) and local name.
struct XmlName {
  std::string_view space;
  std::string_view local;
};

// An element's attributes as the parser gives them (name, value, ..., null).
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the attribute with that local name in a namespace for which
  // `inSpace` is true (an attribute without a prefix has none), or null.
  template <typename InSpace>
  const char* find(std::string_view local, InSpace inSpace) const {
    for (const char** p = pairs_; *p != nullptr; p += 2)
      if (const XmlName name = split(p[0]); name.local == local && inSpace(name.space)) return p[1];
    return nullptr;
  }
  // An attribute without a namespace.
  const char* find(std::string_view local) const {
    return find(local, [](std::string_view space) { return space.empty(); });
  }
  static XmlName split(const char* name);

 private:
  const char** pairs_;
};

class XmlStream;

// What a part's parsing tells, element by element.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void start(const XmlName& name, const XmlAttributes& attributes) = 0;
  virtual void end(const XmlName& name) = 0;
  virtual void text(std::string_view) {}

 protected:
  // Stops the parsing at a fault; `why` is said with the part and the place.
  void fail(const std::string& why);

 private:
  friend class XmlStream;
  XmlStream* stream_ = nullptr;  // the stream parsing for these events
};

// One part parsed from its start; the events go to `events`, which may stop the
// parsing with a fault of its own.
class XmlStream {
 public:
  explicit XmlStream(XmlEvents& events) : events_(events) { events.stream_ = this; }
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  ~XmlStream();

  // Opens the part and a fresh parser on it.
  bool open(WorkbookParts& parts, const std::string& name, std::string& error);
  // Parses the next block of the part: false at its end (error empty) or at a
  // fault (error says it, with the part's name and the line and column).
  bool step(std::string& error);
  // For the events: stops at a fault; `why` is said with the place.
  void fail(const std::string& why);

 private:
  friend struct XmlCallbacks;
  bool failed(std::string& error, const std::string& why);
  void freeParser();

  XmlEvents& events_;
  WorkbookParts* parts_ = nullptr;
  std::string name_;
  void* parser_ = nullptr;
  bool ended_ = false;
  std::string fault_;
  long long fed_ = 0;        // bytes given to the parser
  long long lastEvent_ = 0;  // where the last event was
};

// Parses a whole part; false with the fault.
bool parsePart(WorkbookParts& parts, const std::string& name, XmlEvents& events, std::string& error);

}  // namespace kelmet
