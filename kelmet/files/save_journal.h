// The save's journal: a small hidden file that makes the commit of the pair
// recoverable. It is written and flushed once both new files are complete on the
// disk, names both temporaries, what each replaces and what each target was at
// that moment, and is removed once both are in place. It lives beside the form's
// text file, or in the state folder when the form is rewritten in place because
// its folder takes no new files. Each save's journal has a name of its own:
// ".<form's name>.kelmet-<owner tag>.journal" (the tag as in save_owner.h).
//
// Its bytes: "KELMETJ" 02, the body's length (4 bytes), the body, and a checksum
// (FNV-1a, 8 bytes) over all before it; every number little-endian, every string
// its length (4 bytes) and its bytes, so that any path survives. The body: the
// owner (boot id, pid, start time), the number of entries, and per entry how it
// is put in place, the temporary, the target, the new size, the temporary's
// device, inode and owner, and the target's identity then (whether it existed, device,
// inode, size, modification time). A rewrite in place appends the 16 bytes
// "KELMETB" 02 and the record's checksum before it first changes the target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_owner.h"
#include "kelmet/platform/descriptors.h"

namespace kelmet {

// What the file name in a held folder is (links are not followed); nothing
// exists in a folder that is not held (errno EBADF).
FileIdentity identityAt(FolderFd folder, const char* name);

struct JournalEntry {
  char how = 'R';  // R: renamed over the target, C: renamed where nothing was, I: copied over it in place
  std::string temp;
  std::string target;
  std::int64_t size = 0;
  std::uint64_t tempDevice = 0;
  std::uint64_t tempInode = 0;
  std::uint32_t tempOwner = 0;  // the temporary's owner (the old file's, where the save gave it away)
  FileIdentity before;  // the target when the journal was written
  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

struct JournalRecord {
  SaveOwner owner;
  std::vector<JournalEntry> entries;
  bool rewriteBegun = false;  // a rewrite in place may have changed its target
};

std::string encodeJournal(const JournalRecord& record);
// The mark appended before a rewrite in place starts.
std::string rewriteBegunMark(std::string_view encoded);
// The record, or nothing when the bytes do not hold a whole one.
std::optional<JournalRecord> decodeJournal(std::string_view bytes);
// Whether the bytes are a journal's of a format version this program does not
// read (a later or an earlier editor's): never to be taken for one cut short.
bool isJournalOfAnotherVersion(std::string_view bytes);

// The journal's and the temporaries' names, and the owner tag within them.
inline constexpr char kJournalSuffix[] = ".journal";
bool isJournalName(const std::string& name);
bool isTemporaryName(const std::string& name);
// [begin, end) of the owner tag inside a journal's or a temporary's name.
std::string_view ownerTagIn(const std::string& name);

// The folder where a rewrite in place keeps its copy and journal, held open:
// $XDG_STATE_HOME/kelmet, else ~/.local/state/kelmet. Made (mode 0700) when
// create is set; not held when there is none the user owns. path receives its
// name (empty when it is not held).
HeldFolder holdStateFolder(bool create, std::string& path);

// The path made absolute against the working folder, so that a journal names
// its files for a later start from anywhere.
std::string absolutePath(const std::string& path);

// Creates a new, empty journal for the form whose file is named formName (a run's:
// its first form's) in folder, exclusively and without following a link, under
// a name of its own, which goes into name. The descriptor (open for writing), or
// -1 with errno.
int createJournalIn(FolderFd folder, const std::string& formName, std::string& name);

class SaveJournal final : public CommitRecord {
 public:
  // The journal goes into folder, named after the form's file name.
  SaveJournal(FolderFd folder, std::string formName) : folder_(folder), formName_(std::move(formName)) {}
  ~SaveJournal();
  SaveJournal(const SaveJournal&) = delete;
  SaveJournal& operator=(const SaveJournal&) = delete;

  bool record(const SaveTarget& text, const SaveTarget& attributes) override;
  bool beginRewrite() override;
  void discard() override;

 private:
  FolderFd folder_;
  std::string formName_;
  std::string name_;
  std::string encoded_;
  int fd_ = -1;
};

}  // namespace kelmet
