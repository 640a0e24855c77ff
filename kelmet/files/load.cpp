// Loading the form: reading the opened files into the line store through the
// format's readers, in shares on every core where the form is large.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/document/slice_lines.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/form_format.h"
#include "kelmet/files/load_in_shares.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/progress.h"
#include "kelmet/files/utf8_look.h"

namespace kelmet {

namespace {

struct DescriptorCloser {
  int fd;
  ~DescriptorCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool loadForm(EditorState& state, FormOpening& form) {
  auto textRefusal = [&] {
    form.refusal = errno == EFBIG ? tooLarge(state.session.textFileName, state.document.counterLimit)
                                  : state.session.textFileName + ": " + std::strerror(errno);
    return false;
  };
  auto attributeRefusal = [&] {
    form.refusal = state.session.attributeFileName + ": " + std::strerror(errno);
    return false;
  };
  if (form.text >= 0) {
    // Closed on every way out, also when running out of memory ends the program
    // from inside (the tests' console ends it by throwing).
    DescriptorCloser text{std::exchange(form.text, -1)};
    ProgressMeter meter(state.session.showProgress, &state, form.textStat.st_size,
                        state.session.progressQuietMilliseconds);
    Utf8Tally tally;
    // A large form is read on every core, both files at once.
    const SharedLoad shared = loadInShares(state, text.fd, form.attributes, &meter, &tally);
    if (shared == SharedLoad::textFailed) return textRefusal();
    if (shared != SharedLoad::notTaken) {
      DescriptorCloser attributes{std::exchange(form.attributes, -1)};
      form.looksLikeUtf8 = tally.mostlyUtf8();
      return shared == SharedLoad::done || attributeRefusal();
    }
    if (!readTextFile(state, text.fd, &meter, &tally)) return textRefusal();
    form.looksLikeUtf8 = tally.mostlyUtf8();
  } else {
    setEndOfLine(state, 0);
    state.document.lastLineHead = state.document.currentLineHead;
  }
  if (form.attributes >= 0) {
    DescriptorCloser attributes{std::exchange(form.attributes, -1)};
    if (!readAttributeFile(state, attributes.fd)) return attributeRefusal();
  }
  return true;
}

bool reloadForm(EditorState& state) {
  FormOpening form = openForm(state.session.textFileName, state.session.attributeFileName, state.document.counterLimit);
  if (!form) return false;
  // Every chunk of the old form goes back to the pool; line 1 starts afresh in
  // the spare chunk, as the store's creation makes it.
  releaseLines(state.document.chunkPool, state.document.firstLineHead, false);
  startFirstLine(state);
  state.document.selStart = FormPosition{};
  state.document.selEnd = FormPosition{};
  dropHistory(state);
  state.document.modified = false;
  state.session.formIsNew = form.isNew;
  state.session.textPlace = std::move(form.textPlace);
  state.session.attributePlace = std::move(form.attributePlace);
  recordFilesOnDisk(state);
  const bool loaded = loadForm(state, form);
  if (!loaded) {
    // A read that failed part way leaves lines without their end and the store's
    // last line unset: what was read goes, and the form stands empty (and read
    // only, as it was) until the next key tries again.
    releaseLines(state.document.chunkPool, state.document.firstLineHead, false);
    startFirstLine(state);
    setEndOfLine(state, 0);
    state.document.lastLineHead = state.document.currentLineHead;
  }
  placeCursorAtStart(state);
  requestFullRedraw(state.view);
  return loaded;
}

}  // namespace kelmet
