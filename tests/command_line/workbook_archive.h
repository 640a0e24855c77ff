// Workbooks made by hand for the tests of the workbook reader: the parts of a
// small package (its relationships, a workbook of one sheet, the sheet, the
// shared strings) written into a zip archive with libminizip, and the archive's
// declared sizes changed afterwards to make a zip bomb of it.
#pragma once

#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelmet::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline const std::string kMainSpace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A package whose first worksheet is `sheet` (the XML inside <sheetData>, or a
// whole part when it starts with "<?xml"), with shared strings when given.
inline Parts workbookParts(const std::string& sheet, const std::vector<std::string>& strings = {}) {
  const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  Parts parts = {
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
           relationships + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMainSpace + "\" xmlns:r=\"" + relationships +
                              "\"><sheets><sheet name=\"forms\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           relationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           relationships + "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet.rfind("<?xml", 0) == 0 ? sheet
                                                                 : "<?xml version=\"1.0\"?><worksheet xmlns=\"" +
                                                                       kMainSpace + "\"><sheetData>" + sheet +
                                                                       "</sheetData></worksheet>"},
  };
  if (!strings.empty()) {
    std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"" + kMainSpace + "\">";
    for (const std::string& s : strings) sst += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
    parts.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
  }
  return parts;
}

// Writes the parts as a zip archive at path (deflated); false on a failure.
inline bool writeArchive(const std::string& path, const Parts& parts) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [name, bytes] : parts) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The archive with the unpacked size of the part named set to `size` in both
// its headers (a part that claims to be that large, or lies about it).
inline std::string withDeclaredSize(std::string archive, const std::string& name, std::uint32_t size) {
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) archive[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  for (std::size_t at = archive.find("PK\x03\x04"); at != std::string::npos; at = archive.find("PK\x03\x04", at + 4))
    if (archive.compare(at + 30, name.size(), name) == 0) put(at + 22);
  for (std::size_t at = archive.find("PK\x01\x02"); at != std::string::npos; at = archive.find("PK\x01\x02", at + 4))
    if (archive.compare(at + 46, name.size(), name) == 0) put(at + 24);
  return archive;
}

}  // namespace kelmet::testing
