// Driving expat over a part, a block at a time, with the refusals of document
// types and of overlong tags.
#include "kelmet/tasks/workbook_xml.h"

#include <expat.h>

#include <cerrno>
#include <cstring>

#include "kelmet/tasks/workbook_parts.h"

namespace kelmet {

namespace {

// Feeds a part's bytes to expat and passes what it finds to an XmlEvents object. Each step reads
// one block straight into the parser's own buffer and parses it, during which the static callbacks
// call the events. A fault raised inside a callback is stored with its place and stops the parser,
// and step then reports it. open must come first, and after an end or a fault the stream yields
// nothing until it is opened again.
constexpr char kSeparator = '\x01';  // between a name's namespace and its local part
constexpr std::size_t kBlockBytes = 1 << 16;

}  // namespace

// The parser's handlers, each on the stream it was given.
struct XmlCallbacks {
  // Each handler passes through here, which records where its event begins; step measures from
  // that point. Markup without a handler, such as a comment, does not move it.
  static XmlStream& stream(void* data) {
    auto& stream = *static_cast<XmlStream*>(data);
    stream.lastEvent_ = XML_GetCurrentByteIndex(static_cast<XML_Parser>(stream.parser_));
    return stream;
  }
  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    stream(data).events_.start(XmlAttributes::split(name), XmlAttributes(attributes));
  }
  static void end(void* data, const XML_Char* name) { stream(data).events_.end(XmlAttributes::split(name)); }
  static void text(void* data, const XML_Char* text, int length) {
    stream(data).events_.text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  // expat calls this before it reads the declarations inside the document type, so parsing stops
  // before an entity can be defined.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    stream(data).fail("the part declares a document type (with entities), which no workbook has");
  }
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                     const XML_Char*, const XML_Char*) {
    stream(data).fail("the part declares an entity, which no workbook has");
  }
};

void XmlEvents::fail(const std::string& why) {
  if (stream_ != nullptr) stream_->fail(why);
}

// U+0001 cannot occur in an XML 1.0 document, so the first one is the separator expat put in. The
// views point into the parser's string and hold only during the callback.
XmlName XmlAttributes::split(const char* name) {
  const std::string_view whole(name);
  const std::size_t at = whole.find(kSeparator);
  if (at == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, at), whole.substr(at + 1)};
}

XmlStream::~XmlStream() { freeParser(); }

void XmlStream::freeParser() {
  if (parser_ != nullptr) XML_ParserFree(static_cast<XML_Parser>(parser_));
  parser_ = nullptr;
}

// The old parser goes first, so if the part cannot be opened parser_ stays null and step returns
// false. fed_ and lastEvent_ restart together, as a new parser counts its bytes from 0.
bool XmlStream::open(WorkbookParts& parts, const std::string& name, std::string& error) {
  freeParser();
  parts_ = &parts;
  name_ = name;
  ended_ = false;
  fault_.clear();
  fed_ = 0;
  lastEvent_ = 0;
  if (!parts.open(name, error)) return false;
  XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
  if (parser == nullptr) {
    error = name + ": " + std::strerror(ENOMEM);
    return false;
  }
  parser_ = parser;
  // The callbacks get this address back, so the stream must not move while the parser lives.
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, XmlCallbacks::start, XmlCallbacks::end);
  XML_SetCharacterDataHandler(parser, XmlCallbacks::text);
  XML_SetStartDoctypeDeclHandler(parser, XmlCallbacks::doctype);
  XML_SetEntityDeclHandler(parser, XmlCallbacks::entity);
  return true;
}

// Keeps the first fault, since expat may still deliver an event or so after being stopped. It
// needs a live parser for the position; expat counts columns from 0, hence the + 1.
void XmlStream::fail(const std::string& why) {
  if (!fault_.empty()) return;
  const auto parser = static_cast<XML_Parser>(parser_);
  fault_ = name_ + ": line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " + why;
  XML_StopParser(parser, XML_FALSE);
}

// Marks the stream as ended, so a later step returns false with an empty error: the caller must
// keep the error from the first failure.
bool XmlStream::failed(std::string& error, const std::string& why) {
  ended_ = true;
  error = why;
  return false;
}

bool XmlStream::step(std::string& error) {
  error.clear();
  if (ended_ || parser_ == nullptr) return false;
  const auto parser = static_cast<XML_Parser>(parser_);
  void* block = XML_GetBuffer(parser, static_cast<int>(kBlockBytes));
  if (block == nullptr) return failed(error, name_ + ": " + std::strerror(ENOMEM));
  const long n = parts_->read(static_cast<char*>(block), kBlockBytes, error);
  if (n < 0) return failed(error, error);
  // An empty read becomes the final call to the parser, which is how a document cut short turns
  // into an error.
  const bool last = n == 0;
  // The distance to lastEvent_ is what the parser may be holding. After 17 full blocks fed_ is
  // 1,114,112; with the last event at 60,000 the gap of 1,054,112 exceeds the limit of 1,048,576.
  fed_ += n;
  if (XML_ParseBuffer(parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
    // Comes before expat's own message, which would only say that parsing was aborted.
    if (!fault_.empty()) return failed(error, fault_);
    return failed(error, name_ + ": line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                             std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
                             XML_ErrorString(XML_GetErrorCode(parser)));
  }
  // A tag that goes on for longer than any a workbook writes would have to be
  // held whole by the parser.
  if (fed_ - lastEvent_ > static_cast<long long>(kTokenLongest))
    return failed(error, name_ + ": a tag longer than " + std::to_string(kTokenLongest >> 20) +
                             " MiB, which no workbook writes");
  if (last) ended_ = true;
  return !last;
}

bool parsePart(WorkbookParts& parts, const std::string& name, XmlEvents& events, std::string& error) {
  XmlStream stream(events);
  if (!stream.open(parts, name, error)) return false;
  while (stream.step(error)) {
  }
  // step clears error on each call and fills it only at a fault, so an empty one means that the
  // end was reached.
  return error.empty();
}

}  // namespace kelmet
