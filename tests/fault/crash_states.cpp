// The crash-state model of a recorded run and the building of its states.
#include "tests/fault/crash_states.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "kelmet/files/save_journal.h"

namespace kelmet::faults {

namespace {

// Turns the recorded calls of a run into an ordered list of disk changes, works out which contents
// a crash could have left, and builds such a state in a real folder. The constructor gives each
// file an id, its index in files_, and names and contents are kept apart under that id, so that a
// name can survive without its data and the other way round. forEachCrashState decides which
// changes are lost and lets apply replay the rest. build takes a state from the same model, since
// the ids mean nothing elsewhere.
constexpr long kCreate = O_CREAT;
constexpr long kTruncate = O_TRUNC;
constexpr long kUnnamed = 020000000;  // O_TMPFILE without O_DIRECTORY
constexpr long kRemoveFolder = 0x200;  // AT_REMOVEDIR
constexpr long kEmptyPath = 0x1000;    // AT_EMPTY_PATH
constexpr long kExchange = 2;          // RENAME_EXCHANGE

// A missing field reads as 0, so a call recorded without flags counts as having none. Values must
// be decimal, as atol reads nothing else.
long number(const Call& call, const std::string& key) {
  const std::string* value = call.field(key);
  return value == nullptr ? 0 : std::atol(value->c_str());
}

// This text is compared with the identities in the recorded calls and parsed again in build, so
// the form, decimal device, colon, decimal inode, has to stay the same in all three.
std::string identityText(dev_t device, ino_t inode) {
  return std::to_string(static_cast<unsigned long long>(device)) + ":" + std::to_string(static_cast<unsigned long long>(inode));
}

// A gap before the offset is filled with zeros, as a hole in a file reads: 3 bytes at offset 4 of
// a 2-byte file give 7 bytes, with 2 and 3 zero. The offset must not be negative.
void put(std::string& data, std::int64_t offset, const std::string& bytes) {
  const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
  if (data.size() < end) data.resize(end, '\0');
  data.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

std::string changeName(const DiskChange& d) {
  switch (d.kind) {
    case DiskChange::Kind::write: return "write";
    case DiskChange::Kind::resize: return "resize";
    case DiskChange::Kind::grow: return "grow";
    case DiskChange::Kind::create: return "create";
    case DiskChange::Kind::link: return "link";
    case DiskChange::Kind::unlink: return "unlink";
    case DiskChange::Kind::rename: return "rename";
    case DiskChange::Kind::exchange: return "exchange";
    case DiskChange::Kind::flushFile: return "flush";
    case DiskChange::Kind::flushFolder: return "flush-folder";
  }
  return "?";
}

}  // namespace

// "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string folderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Always makes a new file, even for an identity already known, because a file system may give the
// inode of a deleted file to a new one. From then on fileOf finds the new file, while the old one
// keeps its identity in its own list.
int CrashModel::bind(const std::string& identity, long call) {
  files_.emplace_back();
  const int id = static_cast<int>(files_.size()) - 1;
  files_[id].identities.emplace_back(call, identity);
  current_[identity] = id;
  return id;
}

// Returns -1 for a missing field as well as for a file the model does not know, so a result of
// Call::field can be passed straight in. Callers have to deal with -1 before they use it as an
// index.
int CrashModel::fileOf(const std::string* identity) const {
  if (identity == nullptr) return -1;
  const auto found = current_.find(*identity);
  return found == current_.end() ? -1 : found->second;
}

CrashModel::CrashModel(const std::string& root, const TreeImage& before, const std::vector<Call>& calls, gid_t gid)
    : root_(root), gid_(gid) {
  for (const auto& [relative, entry] : before) {
    const std::string identity = identityText(entry.device, entry.inode);
    // Two names with one identity are hard links: the second finds the id of the first and adds
    // just a name.
    int id = fileOf(&identity);
    if (id < 0) {
      id = bind(identity, 0);
      ModelFile& f = files_[id];
      f.type = entry.type == 'd' ? 'd' : entry.type == 'l' ? 'l' : 'f';
      f.bytes = entry.bytes;
      f.mode = entry.mode;
      f.uid = entry.uid;
      f.gid = gid;
      f.modified = entry.modified;
      // Tells build to restore the modification time, which is known only for files that were
      // there before the run.
      f.initial = true;
      initial_.bytes[id] = entry.bytes;
    }
    initial_.names[root + "/" + relative] = id;
  }

  for (const Call& c : calls) {
    // A failed call is taken to have changed nothing on disk.
    if (c.result < 0) continue;
    DiskChange d{};
    d.call = c.index;
    auto add = [&](DiskChange change) { changes_.push_back(std::move(change)); };
    auto made = [&](char type) {
      // Without a recorded identity the call's index makes a unique one, so the file still gets
      // its own id.
      const int id = bind(c.fields.count("ri") != 0 ? *c.field("ri") : "new:" + std::to_string(c.index), c.index);
      files_[id].type = type;
      files_[id].mode = static_cast<mode_t>(number(c, "rmode") & 07777);
      files_[id].uid = static_cast<uid_t>(number(c, "ruid"));
      files_[id].gid = gid_;
      // A symbolic link keeps its target as its bytes, which build hands to symlink.
      if (type == 'l') files_[id].bytes = c.path("target");
      return id;
    };
    const std::string& n = c.name;
    if (n == "open" || n == "openat" || n == "openat2" || n == "creat") {
      const long flags = number(c, "flags");
      // No identity, or "-", means that the path named nothing before the call. O_CREAT on a file
      // that was there creates nothing.
      const bool existed = c.field("pi1") != nullptr && *c.field("pi1") != "-";
      if ((flags & kUnnamed) == kUnnamed) {
        made('f');  // a file with no name yet; linkat names it
      } else if ((flags & kCreate) != 0 && !existed) {
        d.kind = DiskChange::Kind::create;
        d.file = made('f');
        d.path = c.path("p1");
        add(d);
      } else if ((flags & kTruncate) != 0 && existed && (flags & 3) != 0) {
        // Truncation counts only for a file that existed and was opened for writing (the low two
        // bits hold the access mode); a file just created is empty anyway.
        d.kind = DiskChange::Kind::resize;
        d.file = fileOf(c.field("ri"));
        d.size = 0;
        add(d);
      }
    } else if (c.isWrite()) {
      d.kind = DiskChange::Kind::write;
      d.file = fileOf(c.field("fi1"));
      d.offset = number(c, "off");
      d.bytes = c.data();
      // apply uses the id of a write without looking at it, so writes to files outside the model
      // must be dropped here.
      if (d.file >= 0 && !d.bytes.empty()) add(d);
    } else if (n == "ftruncate" || n == "truncate") {
      d.kind = DiskChange::Kind::resize;
      d.file = fileOf(c.field(n == "ftruncate" ? "fi1" : "pi1"));
      d.size = number(c, "len");
      add(d);
    } else if (n == "fallocate") {
      // Only plain allocation, with mode 0, extends the file; the other modes are not modelled.
      if (number(c, "rflags") == 0) {
        d.kind = DiskChange::Kind::grow;
        d.file = fileOf(c.field("fi1"));
        d.size = number(c, "off") + number(c, "len");
        add(d);
      }
    } else if (n == "fsync" || n == "fdatasync") {
      if (c.field("fk1") != nullptr) {
        d.kind = DiskChange::Kind::flushFolder;
        d.path = c.path("f1");
      } else {
        d.kind = DiskChange::Kind::flushFile;
        d.file = fileOf(c.field("fi1"));
      }
      add(d);
    } else if (n == "rename" || n == "renameat" || n == "renameat2") {
      const bool exchange = (number(c, "rflags") & kExchange) != 0;
      d.kind = exchange ? DiskChange::Kind::exchange : DiskChange::Kind::rename;
      // Both ids are taken as the paths stood before the call. An exchange needs the two of them,
      // a rename just the first.
      d.file = fileOf(c.field("pi1"));
      d.second = fileOf(c.field("pi2"));
      d.path = c.path("p1");
      d.to = c.path("p2");
      add(d);
    } else if (n == "link" || n == "linkat") {
      d.kind = DiskChange::Kind::link;
      // With AT_EMPTY_PATH, or no source path, the file is known by its descriptor. An unnamed
      // file can get its first name this way.
      d.file = (number(c, "rflags") & kEmptyPath) != 0 || c.field("p1") == nullptr ? fileOf(c.field("fi1"))
                                                                                   : fileOf(c.field("pi1"));
      d.path = c.path("p2");
      add(d);
    } else if (n == "unlink" || n == "unlinkat" || n == "rmdir") {
      d.kind = DiskChange::Kind::unlink;
      d.path = c.path("p1");
      add(d);
      (void)kRemoveFolder;
    } else if (n == "mkdir" || n == "mkdirat") {
      d.kind = DiskChange::Kind::create;
      d.file = made('d');
      d.path = c.path("p1");
      add(d);
    } else if (n == "symlink" || n == "symlinkat") {
      d.kind = DiskChange::Kind::create;
      d.file = made('l');
      d.path = c.path("p1");
      add(d);
    }
  }
}

// kept has one entry for each change before the cut: 0 lost, 1 done, 2 a write that got half way.
// Changes are replayed in call order whatever was lost between them.
DiskState CrashModel::apply(const std::vector<char>& kept, std::size_t cut) const {
  DiskState s = initial_;
  for (std::size_t i = 0; i < cut; ++i) {
    if (kept[i] == 0) continue;
    const DiskChange& d = changes_[i];
    switch (d.kind) {
      case DiskChange::Kind::write:
        // Half is rounded down: of 7 bytes the first 3 are written.
        put(s.bytes[d.file], d.offset, kept[i] == 2 ? d.bytes.substr(0, d.bytes.size() / 2) : d.bytes);
        break;
      case DiskChange::Kind::resize:
        if (d.file >= 0) s.bytes[d.file].resize(static_cast<std::size_t>(d.size), '\0');
        break;
      case DiskChange::Kind::grow:
        if (d.file >= 0 && s.bytes[d.file].size() < static_cast<std::size_t>(d.size))
          s.bytes[d.file].resize(static_cast<std::size_t>(d.size), '\0');
        break;
      case DiskChange::Kind::create:
        s.names[d.path] = d.file;
        // If the writes that follow are lost, the name stands for an empty file. emplace leaves
        // any bytes the id already has.
        s.bytes.emplace(d.file, std::string());
        break;
      case DiskChange::Kind::link:
        if (d.file >= 0) s.names[d.path] = d.file;
        break;
      case DiskChange::Kind::unlink:
        // Just the name goes; the bytes stay for other links to the same file.
        s.names.erase(d.path);
        break;
      case DiskChange::Kind::rename: {
        // The folder entries as the call left them: the new name for the file,
        // the old name gone (unless it names another file by now).
        if (d.file < 0) break;
        // The id comes from the change itself, so the new name appears even if the creation of the
        // old one was lost.
        s.names[d.to] = d.file;
        const auto from = s.names.find(d.path);
        if (from != s.names.end() && from->second == d.file) s.names.erase(from);
        break;
      }
      case DiskChange::Kind::exchange:
        if (d.file >= 0) s.names[d.to] = d.file;
        if (d.second >= 0) s.names[d.path] = d.second;
        break;
      // Flushes alter no contents; they matter only when forEachCrashState decides what can still
      // be lost.
      case DiskChange::Kind::flushFile:
      case DiskChange::Kind::flushFolder:
        break;
    }
  }
  return s;
}

// Returns the number of choices tried, repeats included, while f gets each different state once.
// sampledCuts counts the cuts with too many combinations to try them all.
std::size_t CrashModel::forEachCrashState(std::uint64_t mostChoices, std::size_t& sampledCuts,
                                          const std::function<void(const DiskState&)>& f) const {
  sampledCuts = 0;
  std::set<std::string> seen;
  std::size_t choices = 0;
  auto key = [&](const DiskState& s) {
    std::string k;
    for (const auto& [path, id] : s.names) k += path + "\x01" + std::to_string(id) + "\x02";
    k += "\x03";
    // Only files that still have a name add their bytes: states that differ just in the contents
    // of a nameless file would be built alike and count as one.
    for (const auto& [path, id] : s.names) {
      const auto b = s.bytes.find(id);
      if (b != s.bytes.end()) k += std::to_string(id) + "\x01" + b->second + "\x02";
    }
    return k;
  };
  auto touches = [&](const DiskChange& d, const DiskChange& flush) {
    // A file flush secures the contents of that file, not its name; the name needs a flush of its
    // folder. The test for -1 keeps two unknown files from matching.
    if (flush.kind == DiskChange::Kind::flushFile) return !d.names() && d.file == flush.file && d.file >= 0;
    if (!d.names()) return false;
    const bool from = folderOfPath(d.path) == flush.path;
    const bool to = d.to.empty() || folderOfPath(d.to) == flush.path;
    return from && to;
  };
  // Cut 0 is a crash before the first change, and the last cut, equal to the size, one after all
  // of them.
  for (std::size_t cut = 0; cut <= changes_.size(); ++cut) {
    // What the flushes before the cut made certain, and what may be lost.
    std::vector<bool> certain(cut, false);
    std::vector<std::set<std::string>> foldersFlushed(cut);  // a move between two folders needs both
    for (std::size_t j = 0; j < cut; ++j) {
      const DiskChange& flush = changes_[j];
      if (!flush.flush()) continue;
      certain[j] = true;
      // A flush secures only what came before it. For write, flush, write, the first write is
      // certain at cut 3 and the second is still pending.
      for (std::size_t i = 0; i < j; ++i) {
        const DiskChange& d = changes_[i];
        if (touches(d, flush)) certain[i] = true;
        if (d.names() && !d.to.empty() && folderOfPath(d.path) != folderOfPath(d.to) &&
            (folderOfPath(d.path) == flush.path || folderOfPath(d.to) == flush.path)) {
          // A set, so that flushing one of the two folders twice does not pass for flushing both.
          foldersFlushed[i].insert(flush.path);
          if (foldersFlushed[i].size() == 2) certain[i] = true;
        }
      }
    }
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < cut; ++i)
      if (!certain[i]) pending.push_back(i);

    // Each pending change lost (0) or kept (1); a write may also have reached
    // the disk in part (2: its first half, as a disk that wrote some of its blocks).
    const std::size_t p = pending.size();
    std::vector<int> options(p, 2);
    std::uint64_t all = 1;
    for (std::size_t b = 0; b < p; ++b) {
      const DiskChange& d = changes_[pending[b]];
      // Half of a single byte is nothing, which is the same as losing the write.
      if (d.kind == DiskChange::Kind::write && d.bytes.size() >= 2) options[b] = 3;
      // Stops multiplying once the limit is passed, so a long list of pending changes does not
      // overflow it. With a limit of 100, five long writes go 3, 9, 27, 81, 243.
      all = all > mostChoices ? all : all * static_cast<std::uint64_t>(options[b]);
    }
    std::vector<std::vector<char>> choicesHere;
    if (all <= mostChoices) {
      for (std::uint64_t n = 0; n < all; ++n) {
        std::vector<char> c(p);
        std::uint64_t rest = n;
        for (std::size_t b = 0; b < p; ++b) {
          // Reads n as a number whose digits have different bases: with options 3 and 2, n = 4
          // gives 4 % 3 = 1, then 1 % 2 = 1. With nothing pending there is one empty choice.
          c[b] = static_cast<char>(rest % static_cast<std::uint64_t>(options[b]));
          rest /= static_cast<std::uint64_t>(options[b]);
        }
        choicesHere.push_back(std::move(c));
      }
    } else {
      // Too many to try in full, so a fixed choice is taken: all kept, all lost, and for each
      // change the states around it. Ten long writes give 2 + 10 * 4 + 2 = 44 choices instead of
      // 59049.
      ++sampledCuts;
      choicesHere.push_back(std::vector<char>(p, 1));
      choicesHere.push_back(std::vector<char>(p, 0));
      for (std::size_t b = 0; b < p; ++b) {
        std::vector<char> one(p, 1);
        one[b] = 0;
        choicesHere.push_back(one);
        if (options[b] == 3) {
          one[b] = 2;
          choicesHere.push_back(one);
        }
        std::vector<char> alone(p, 0);
        alone[b] = 1;
        choicesHere.push_back(alone);
        // Everything up to b kept and the rest lost, as on a disk that writes in order.
        std::vector<char> first(p, 0);
        for (std::size_t q = 0; q <= b; ++q) first[q] = 1;
        choicesHere.push_back(first);
      }
      // The two orders a file system may pick between names and data, such as a rename that is on
      // disk before the contents of the file it moved.
      std::vector<char> namesOnly(p), writesOnly(p);
      for (std::size_t b = 0; b < p; ++b) {
        namesOnly[b] = changes_[pending[b]].names() ? 1 : 0;
        writesOnly[b] = namesOnly[b] != 0 ? 0 : 1;
      }
      choicesHere.push_back(namesOnly);
      choicesHere.push_back(writesOnly);
    }
    for (const std::vector<char>& c : choicesHere) {
      ++choices;
      std::vector<char> kept(cut, 0);
      for (std::size_t i = 0; i < cut; ++i) kept[i] = certain[i] ? 1 : 0;
      for (std::size_t b = 0; b < p; ++b) kept[pending[b]] = c[b];
      DiskState s = apply(kept, cut);
      // seen covers all cuts, so the text in how tells the first way a state was reached, not each
      // of them.
      if (!seen.insert(key(s)).second) continue;
      s.how = "cut after call " + std::to_string(cut == 0 ? 0 : changes_[cut - 1].call) + ", lost:";
      for (std::size_t b = 0; b < p; ++b)
        if (c[b] != 1)
          s.how += " " + changeName(changes_[pending[b]]) + (c[b] == 2 ? "(half)" : "") + "@" +
                   std::to_string(changes_[pending[b]].call);
      f(s);
    }
  }
  return choices;
}

void CrashModel::build(const DiskState& state) const {
  emptyFolder(root_);
  // Parents before their entries; a name whose folder is not there is lost.
  std::map<int, std::string> firstName;
  std::map<int, std::pair<dev_t, ino_t>> built;
  std::vector<std::string> folders;
  for (const auto& [path, id] : state.names) {
    const std::string parent = folderOfPath(path);
    struct stat st {};
    // The folder's creation may be among the lost changes; whatever was inside it cannot be
    // reached then.
    if (parent != root_ && (lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) continue;
    const ModelFile& f = files_[static_cast<std::size_t>(id)];
    if (f.type == 'd') {
      // Writable for now whatever its final mode, or its entries could not be made.
      if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + path);
      folders.push_back(path);
    } else if (f.type == 'l') {
      if (symlink(f.bytes.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
    } else if (const auto first = firstName.find(id); first != firstName.end()) {
      // A further name of a file already built must be a link to it, not a copy, so that both
      // share one inode.
      if (link(first->second.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
    } else {
      const auto bytes = state.bytes.find(id);
      writeFileBytes(path, bytes == state.bytes.end() ? std::string() : bytes->second);
      firstName[id] = path;
      chmod(path.c_str(), f.mode);
      if (f.initial) {
        const timespec times[2] = {f.modified, f.modified};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
      }
    }
    // lchown changes a symbolic link itself and not the file it points to.
    if (lchown(path.c_str(), f.uid, f.gid) != 0) throw std::runtime_error("cannot chown " + path);
    if (lstat(path.c_str(), &st) == 0) built[id] = {st.st_dev, st.st_ino};
  }
  // The journals name their files by device and inode: those of the run become
  // those of the files built.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<dev_t, ino_t>> translated;
  // Ids go upwards, so if two built files had the same inode during the run, the one bound later
  // wins.
  for (const auto& [id, now] : built)
    for (const auto& [call, identity] : files_[static_cast<std::size_t>(id)].identities) {
      const std::size_t colon = identity.find(':');
      if (colon == std::string::npos) continue;
      translated[{std::strtoull(identity.c_str(), nullptr, 10), std::strtoull(identity.c_str() + colon + 1, nullptr, 10)}] = now;
    }
  for (const auto& [path, id] : state.names) {
    const std::size_t slash = path.rfind('/');
    if (!isJournalName(path.substr(slash + 1)) || built.count(id) == 0) continue;
    const std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) continue;
    std::optional<JournalRecord> record = decodeJournal(*bytes);
    // A journal cut short by the crash may not decode; it stays as it was written.
    if (!record) continue;
    const std::size_t recordSize = encodeJournal(*record).size();
    // Whatever follows the record is the mark or a part of it. The minimum keeps substr within the
    // file.
    const std::string tail = bytes->substr(std::min(recordSize, bytes->size()));
    auto move = [&](std::uint64_t& device, std::uint64_t& inode) {
      const auto found = translated.find({device, inode});
      // Numbers that belong to no built file stay as they are, so the journal still names a file
      // that is gone.
      if (found == translated.end()) return;
      device = found->second.first;
      inode = found->second.second;
    };
    for (JournalEntry& e : record->entries) {
      move(e.tempDevice, e.tempInode);
      if (e.before.exists) move(e.before.device, e.before.inode);
    }
    std::string encoded = encodeJournal(*record);
    // The mark is made from the encoded record, so it has to be computed again after the numbers
    // have changed. Of a tail of 4 bytes that is not the whole mark, the first 4 of the new mark
    // are written.
    const std::string mark = rewriteBegunMark(encoded);
    // A mark written whole, or the part of it that reached the disk.
    encoded += tail == rewriteBegunMark(bytes->substr(0, recordSize)) ? mark : mark.substr(0, std::min(tail.size(), mark.size()));
    struct stat st {};
    lstat(path.c_str(), &st);
    writeFileBytes(path, encoded);
    chmod(path.c_str(), st.st_mode & 07777);
  }
  // Folders take their modes last, read-only ones included.
  std::sort(folders.rbegin(), folders.rend());
  for (const std::string& folder : folders) {
    const int id = state.names.at(folder);
    chmod(folder.c_str(), files_[static_cast<std::size_t>(id)].mode);
  }
}

}  // namespace kelmet::faults
