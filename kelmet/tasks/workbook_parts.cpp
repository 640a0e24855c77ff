// The zip archive of a workbook through libminizip's unzip API, with its file
// functions reading the archive's bytes in memory.
#include "kelmet/tasks/workbook_parts.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

namespace kelmet {

namespace {

// Serves the named parts of a zip archive held in memory as byte streams. load hands minizip a
// table of callbacks that read, seek and tell over one shared Memory cursor, so no file on disk is
// involved. After a successful load, open picks a part and judges its zip header before anything
// is unpacked. read is then called until it returns 0, and that last call is also where the check
// sum is compared.
constexpr int kNamesIgnoreCase = 2;  // the package's part names ignore ASCII case

using Memory = ZipParts::Memory;

voidpf openMemory(voidpf opaque, const void*, int) { return opaque; }

// Copies no more than what is left: a request for 100 bytes with 30 remaining returns 30, and a
// cursor at the end returns 0.
uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto& memory = *static_cast<Memory*>(stream);
  const std::uint64_t left = memory.at < memory.bytes.size() ? memory.bytes.size() - memory.at : 0;
  const auto n = static_cast<uLong>(std::min<std::uint64_t>(size, left));
  std::memcpy(buffer, memory.bytes.data() + memory.at, n);
  memory.at += n;
  return n;
}

uLong writeMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tellMemory(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->at; }

// The offset is tested alone before the sum: with it and base both at most the archive's size, the
// sum cannot wrap round. A negative offset arrives as a huge unsigned value and is refused, with
// the cursor unmoved.
long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto& memory = *static_cast<Memory*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = memory.at;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = memory.bytes.size();
  if (offset > memory.bytes.size() || base + offset > memory.bytes.size()) return -1;
  memory.at = base + offset;
  return 0;
}

int closeMemory(voidpf, voidpf) { return 0; }
int errorMemory(voidpf, voidpf) { return 0; }

// Rounds up, so a part one byte over 1 GiB reads as 1025 MiB rather than as the 1024 MiB that is
// allowed.
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

ZipParts::~ZipParts() {
  if (zip_ == nullptr) return;
  if (partOpen_) unzCloseCurrentFile(zip_);
  unzClose(zip_);
}

bool ZipParts::load(std::string_view archive, std::string& error) {
  memory_.bytes = archive;
  memory_.at = 0;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openMemory;
  functions.zread_file = readMemory;
  functions.zwrite_file = writeMemory;
  functions.ztell64_file = tellMemory;
  functions.zseek64_file = seekMemory;
  functions.zclose_file = closeMemory;
  functions.zerror_file = errorMemory;
  // minizip keeps this pointer as long as the handle lives, so memory_ must stay at its address.
  // openMemory returns it as the stream and ignores the name given to unzOpen2_64.
  functions.opaque = &memory_;
  zip_ = unzOpen2_64("workbook", &functions);
  if (zip_ == nullptr) {
    error = "it is not a workbook (no zip archive)";
    return false;
  }
  return true;
}

// minizip compares the check sum only when the part was read to its end, so this verdict means
// something only after read has met the end.
bool ZipParts::closeOpen(std::string& error) {
  if (!partOpen_) return true;
  partOpen_ = false;
  if (unzCloseCurrentFile(zip_) == UNZ_CRCERROR) {
    error = partName_ + ": the part is damaged (its check sum does not match)";
    return false;
  }
  return true;
}

bool ZipParts::has(const std::string& name) { return zip_ != nullptr && unzLocateFile(zip_, name.c_str(), kNamesIgnoreCase) == UNZ_OK; }

bool ZipParts::open(const std::string& name, std::string& error) {
  // A part abandoned halfway is closed without a verdict, since not all of its bytes were seen.
  if (partOpen_) {
    unzCloseCurrentFile(zip_);
    partOpen_ = false;
  }
  partName_ = name;
  if (unzLocateFile(zip_, name.c_str(), kNamesIgnoreCase) != UNZ_OK) {
    error = "the workbook has no part " + name;
    return false;
  }
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    error = name + ": the zip archive is damaged";
    return false;
  }
  if ((info.flag & 1) != 0) {
    error = name + ": the part is encrypted";
    return false;
  }
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    error = name + ": the part is packed in a way that a workbook does not use (method " +
            std::to_string(info.compression_method) + ")";
    return false;
  }
  if (info.uncompressed_size > kPartLargest) {
    error = name + ": the part unpacks to " + mebibytes(info.uncompressed_size) + ", more than the " +
            mebibytes(kPartLargest) + " a workbook's part may have (a zip bomb?)";
    return false;
  }
  if (unzOpenCurrentFile(zip_) != UNZ_OK) {
    error = name + ": the zip archive is damaged";
    return false;
  }
  partOpen_ = true;
  left_ = info.uncompressed_size;
  return true;
}

long ZipParts::read(char* buffer, std::size_t size, std::string& error) {
  if (!partOpen_) return 0;
  // The cap keeps the count within minizip's unsigned and int types. A short read is therefore not
  // the end; only 0 is, so size must not be 0.
  const int n = unzReadCurrentFile(zip_, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20)));
  if (n < 0) {
    // With the part closed, a further read would return 0 as at a normal end, so the caller has to
    // stop at the first -1.
    partOpen_ = false;
    unzCloseCurrentFile(zip_);
    error = partName_ + ": the part cannot be unpacked (the zip archive is damaged)";
    return -1;
  }
  // The unpacking stops at the size the archive gives, whatever the data holds.
  if (static_cast<std::uint64_t>(n) > left_) {
    error = partName_ + ": the part unpacks to more than the archive says";
    return -1;
  }
  left_ -= static_cast<std::uint64_t>(n);
  if (n == 0 && !closeOpen(error)) return -1;
  return n;
}

}  // namespace kelmet
