// A table from outside made into UTF-8 text for the CSV reader: a table with a
// UTF-16 byte order mark (FF FE little endian, FE FF big endian, as spreadsheets
// write "Unicode text") converted to UTF-8; a table that is not UTF-8 refused,
// with its place and, where it reads as one of the 8-bit Cyrillic code pages,
// the command that converts it.
#pragma once

#include <string>
#include <string_view>

namespace kelmet {

// Makes `bytes` UTF-8 text (a UTF-8 byte order mark stays, for the reader to
// skip); false with the reason in error ("line L, column C: ...") when it is
// neither UTF-16 with its mark nor UTF-8.
bool tableText(std::string& bytes, std::string& error);

// Where bytes that are not UTF-8 read as Windows-1251 or code page 866 (nearly
// every byte above 0x7F a Cyrillic letter), the advice that names the command
// converting them, starting with "; "; else "".
std::string conversionAdvice(std::string_view bytes);

}  // namespace kelmet
