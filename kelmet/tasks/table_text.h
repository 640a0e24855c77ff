// A table from outside made into UTF-8 text for the CSV reader, as it comes: a
// table with a UTF-16 byte order mark converted to UTF-8; a table that is not
// UTF-8 refused, with its place and, where it reads as one of the 8-bit Cyrillic
// code pages, the command that converts it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kelmet/tasks/csv_reader.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {


// Where bytes that are not UTF-8 read as Windows-1251 or code page 866 (nearly
// every byte above 0x7F a Cyrillic letter), the advice that names the command
// converting them, starting with "; "; else "": the bytes fed in pieces (counted
// by byte value, the readings made from the counts at the end).
class CodePageGuess {
 public:
  void feed(std::string_view bytes);
  std::string advice() const;

 private:
  std::size_t counts_[128] = {};  // of each byte above 0x7F
};

// The refusal of a table larger than `largest` bytes (whole MiB).
std::string tableTooLarge(std::size_t largest);

// The table on a descriptor (the standard input) as UTF-8 text for the CSV
// reader, a block at a time: a table with a UTF-16 byte order mark (FF FE little
// endian, FE FF big endian, as spreadsheets write "Unicode text") converted as it
// comes, any other checked as UTF-8 (a UTF-8 byte order mark stays, for the
// reader to skip). It stops, with its refusal, at the end of a table that is not
// text (named at its first place that is not, with the command that converts it
// where it reads as an 8-bit Cyrillic code page; the whole table read for that),
// that is larger than `largest` bytes, or whose input failed.
class TableStream final : public TableText {
 public:
  TableStream(int fd, std::size_t largest) : fd_(fd), largest_(largest) {}

  bool more(std::string& text) override;
  const std::string& refusal() const override { return refusal_; }
  bool tableFault() const override { return tableFault_; }

 private:
  // The next block of bytes, after those block holds; false at the end or when
  // the input failed or grew past the bound (refusal_ then says so).
  bool read(std::string& block);
  // The bytes of a block, those the last one left before them; what a block's
  // end cuts is left in carried_.
  void takeUtf8(std::string_view bytes, std::string& text);
  void takeUtf16(std::string_view bytes, std::string& text);
  // A fault of the table found: the rest is read for its size (and the advice).
  void faulted(std::string why);

  int fd_;
  std::size_t largest_;
  std::size_t total_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool utf16_ = false;
  bool bigEndian_ = false;
  std::string block_;      // the block being taken, kept for its room
  std::string carried_;    // the start of a character the last block cut
  char32_t high_ = 0;      // a UTF-16 high surrogate waiting for its low one
  std::size_t line_ = 1;   // of a UTF-16 table
  TextPlace place_;        // of the next UTF-8 byte
  CodePageGuess guess_;
  std::string fault_;      // the table's fault, said once the rest is read
  std::string refusal_;
  bool tableFault_ = false;
};

}  // namespace kelmet
