// Rolling an interrupted run of new pairs forward, pair by pair (see
// run_recovery.h).
#include "kelmet/files/run_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kelmet/files/folder_files.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/save_recovery.h"

namespace kelmet {

namespace {

// One file of a pair as the folder holds it now.
struct FileNow {
  std::string temp;
  const std::string* target = nullptr;
  bool pending = false;  // the temporary still holds the new file
  bool asLeft = false;   // its name is as the run left it (free, or the run's own file)
};

FileNow look(FolderFd folder, const RunRecord& record, const RunFile& file, const std::string& target) {
  FileNow now;
  now.temp = runTemporaryName(record.tagStart, file.random);
  now.target = &target;
  struct stat st {};
  now.pending = ::fstatat(folder.get(), now.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && static_cast<std::uint64_t>(st.st_dev) == record.device &&
                static_cast<std::uint64_t>(st.st_ino) == file.inode && st.st_size == file.size;
  const bool exists = ::fstatat(folder.get(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (now.pending)
    now.asLeft = !exists && errno == ENOENT;
  else
    now.asLeft = exists && static_cast<std::uint64_t>(st.st_ino) == file.inode;
  return now;
}

// Keeps the pending files of a pair under the first free numbered pair of names.
bool keepApart(FolderFd folder, const RunRecord& record, const RunPair& pair, const FileNow (&files)[2],
               std::vector<KeptPair>& kept) {
  for (int n = 1; n <= kMostNumberedCopies; ++n) {
    const std::string text = numberedName(pair.text, n);
    const std::string attributes = attributeFileNameFor(text);
    if (!nameFree(folder, text) || !nameFree(folder, attributes)) continue;
    KeptPair& one = kept.emplace_back();
    one.text = pair.text;
    one.moved = true;
    for (int i = 0; i < 2; ++i) {
      if (!files[i].pending) continue;
      const std::string& to = i == 0 ? text : attributes;
      one.moved = renameNoReplace(folder, files[i].temp.c_str(), folder, to.c_str()) && one.moved;
      one.where += (one.where.empty() ? "" : " and ") + record.folder + "/" + to;
    }
    return one.moved;
  }
  return false;
}

}  // namespace

FinishedRun finishRun(FolderFd folder, const std::string& journalName, const RunRecord& record) {
  FinishedRun result;
  struct stat st {};
  // A journal that names another folder's files (copied here) is left alone.
  if (::fstat(folder.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != record.device) return result;
  bool ok = true;
  for (const RunPair& pair : record.pairs) {
    const FileNow files[2] = {look(folder, record, pair.files[0], pair.text),
                              look(folder, record, pair.files[1], pair.attributes)};
    if (!files[0].pending && !files[1].pending) continue;  // in place, or never to be
    if (files[0].asLeft && files[1].asLeft) {
      bool placed = true;
      for (const FileNow& file : files)
        if (file.pending) placed = renameNoReplace(folder, file.temp.c_str(), folder, file.target->c_str()) && placed;
      ok = ok && placed;
      continue;
    }
    // Another program made a file at one of its names: its work stays.
    ok = keepApart(folder, record, pair, files, result.kept) && ok;
  }
  (void)flushFolder(folder);
  if (!ok) return result;
  ::unlinkat(folder.get(), journalName.c_str(), 0);
  result.finished = true;
  return result;
}

}  // namespace kelmet
