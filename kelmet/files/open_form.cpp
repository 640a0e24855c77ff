// Opening the form's files at start-up and the reasons for refusing them.
#include "kelmet/files/open_form.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "kelmet/files/trusted_links.h"
#include "kelmet/files/write_rights.h"

namespace kelmet {

namespace {

std::string because(const std::string& name, const char* why) { return name + ": " + why; }
std::string because(const std::string& name, int error) { return because(name, std::strerror(error)); }

// Opens one of the two files without blocking on a FIFO or a device and without
// following a link at the last step (the walk followed the chain already), in
// the folder the walk holds, which place receives. -1 with the refusal set, or -1
// with errno ENOENT when nothing is there (place.folder then tells whether the
// folder is).
int openRegular(const std::string& name, FilePlace& place, struct stat& st, std::string& refusal) {
  const LinkWalk walk = placeFile(name, place);
  if (walk != LinkWalk::reached) {
    refusal = because(name, linkWalkReason(walk));
    return -1;
  }
  if (!place.folder.valid()) {
    const int error = errno;
    if (error != ENOENT) refusal = because(name, error);
    errno = error;
    return -1;
  }
  if (place.name.empty()) {
    refusal = because(name, EISDIR);
    return -1;
  }
  const int fd = ::openat(place.folder.fd().get(), place.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT) refusal = because(name, error);
    errno = error;
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    refusal = because(name, errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    refusal = folder ? because(name, EISDIR) : because(name, "not a regular file");
    return -1;
  }
  // Reads of a regular file never block; the flag only mattered for the open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    refusal = because(name, errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the user may write one of the form's files, as a save decides it; a
// file on a read-only mount is never writable, and one that does not exist yet
// must be creatable in its folder.
bool mayWrite(const FilePlace& place, int fd, const struct stat& st) {
  if (fd >= 0) {
    struct statvfs mount {};
    if (::fstatvfs(fd, &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0) return false;
    return userMayWrite(place.folder.fd(), place.name.c_str(), st);
  }
  return place.folder.valid() && folderWritable(place.folder.fd());
}

}  // namespace

FormOpening::FormOpening(FormOpening&& other) noexcept { *this = std::move(other); }

FormOpening& FormOpening::operator=(FormOpening&& other) noexcept {
  if (this != &other) {
    if (text >= 0) ::close(text);
    if (attributes >= 0) ::close(attributes);
    text = std::exchange(other.text, -1);
    attributes = std::exchange(other.attributes, -1);
    isNew = other.isNew;
    readOnly = other.readOnly;
    looksLikeUtf8 = other.looksLikeUtf8;
    textStat = other.textStat;
    attributeStat = other.attributeStat;
    textPlace = std::move(other.textPlace);
    attributePlace = std::move(other.attributePlace);
    refusal = std::move(other.refusal);
  }
  return *this;
}

FormOpening::~FormOpening() {
  if (text >= 0) ::close(text);
  if (attributes >= 0) ::close(attributes);
}

FormOpening openForm(const std::string& textFileName, const std::string& attributeFileName,
                     std::int64_t sizeLimit) {
  FormOpening form;
  if (textFileName.empty()) {
    form.refusal = because(textFileName, ENOENT);
    return form;
  }
  if (attributeFileName == textFileName) {
    form.refusal = because(textFileName, "the attribute file would be the text file itself");
    return form;
  }

  form.text = openRegular(textFileName, form.textPlace, form.textStat, form.refusal);
  if (!form.refusal.empty()) return form;
  if (form.text < 0) {
    if (!form.textPlace.folder.valid()) {
      form.refusal = because(textFileName, ENOENT);
      return form;
    }
    form.isNew = true;  // nothing is created until the first save
  } else if (form.textStat.st_size > sizeLimit) {
    form.refusal = tooLarge(textFileName, sizeLimit);
    return form;
  }

  form.attributes = openRegular(attributeFileName, form.attributePlace, form.attributeStat, form.refusal);
  if (!form.refusal.empty()) return form;
  if (form.attributes >= 0 && form.isNew) {
    // Its text file is gone: a first save could not create the pair anew.
    form.refusal = because(attributeFileName, "an attribute file whose text file does not exist");
    return form;
  }
  if (form.attributes >= 0 && form.text >= 0 && form.attributeStat.st_dev == form.textStat.st_dev &&
      form.attributeStat.st_ino == form.textStat.st_ino) {
    form.refusal = because(textFileName, "the attribute file would be the text file itself");
    return form;
  }
  form.readOnly = !mayWrite(form.textPlace, form.text, form.textStat) ||
                  !mayWrite(form.attributePlace, form.attributes, form.attributeStat);
  return form;
}

std::string refusalLine(const std::string& refusal) { return "kelmet: " + refusal + "\n"; }

std::string tooLarge(const std::string& name, std::int64_t limit) {
  return name + ": too large for the editor (more than " + std::to_string(limit) + " bytes)";
}

}  // namespace kelmet
