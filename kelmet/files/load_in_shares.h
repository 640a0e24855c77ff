// Loading a large form on every core. The text file is cut at line ends into one
// share per core; a thread of its own reads each share into lines built from its
// own pool (so that the kernel prepares the store's fresh pages on every core at
// once), counts the line ends in its part of the attribute file, and, once every
// share is read and each knows at which line it begins, lays its lines' runs over
// them. The thread that started the load links the shares' lines in order. The
// store, the counters and every result are those of reading the two files one
// after the other (readTextFile, readAttributeFile); memory running out ends in
// outOfMemory as there.
#pragma once

namespace kelmet {

struct EditorState;
class ProgressMeter;
class Utf8Tally;

enum class SharedLoad {
  done,
  textFailed,        // errno says why (EFBIG: the text grew past the counters)
  attributesFailed,  // errno says why
  // Not read in shares: a form too small for more than one share, one core, a
  // text or attribute file that is no regular file, a form read anew (whose old
  // chunks wait in the pool), or a text that changed while the shares read it.
  // The store is as createStore made it; the caller reads the files one after
  // the other.
  notTaken,
};

// Reads the text file (and the attribute file, when attributeFd is not -1) into
// the store createStore made. The meter is told the bytes read so far (from this
// thread: its reports may end the program, Ctrl+C); the tally counts the text's
// bytes for its UTF-8 look.
SharedLoad loadInShares(EditorState& state, int textFd, int attributeFd, ProgressMeter* meter, Utf8Tally* tally);

}  // namespace kelmet
