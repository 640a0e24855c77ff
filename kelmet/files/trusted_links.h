// Following symbolic links the way the kernel's protected-symlinks rule does: a
// link in a sticky, world-writable folder (such as /tmp) is followed only when it
// belongs to the user or to the folder's owner, so that another user cannot plant
// a link under a form's or a dump's name, or a link to a folder one component up,
// and have the editor write through it. The editor resolves every link of the
// paths it writes itself, so the kernel's own setting would not protect it.
//
// The walk opens each folder of the path relative to the one before it, never
// following a link it has not judged, and hands out the last folder held open:
// whatever is renamed or swapped for a link on the path afterwards, what is done
// through the held folder happens in the folder the walk judged.
#pragma once

#include <string>

#include "kelmet/platform/descriptors.h"

namespace kelmet {

enum class LinkWalk {
  reached,    // path names the end of the chain (which need not exist)
  untrusted,  // a link of the chain was planted by another user in a shared folder
  loop,       // too many links
  failed,     // a link could not be read
};

// Follows every link met on the way along name, component by component, each
// under the rule; path receives the name of the same file with no link left in
// it (from the first component that does not exist on, the rest as given).
// Links that do not start with "/" are taken relative to the link's folder.
LinkWalk followTrustedLinks(const std::string& name, std::string& path);

// The same walk for a file: place receives the folder that holds the file, held
// open, the file's own name in it (which is no link: a link there was followed)
// and the path as followTrustedLinks gives it. When a folder on the way does not
// exist or is no folder, place.folder is not held and errno says why; a name that
// ends in a folder ("a/..", "a/") leaves place.name empty.
LinkWalk placeFile(const std::string& name, FilePlace& place);

// The same walk for a folder: folder receives it held open (not held, with errno
// set, when it or one on the way does not exist), path its name without links.
LinkWalk openTrustedFolder(const std::string& name, HeldFolder& folder, std::string& path);

// The folder of an exact path (one the editor wrote down itself, with no link in
// it, such as a journal's): every component opened without following any link.
// Not held (errno set) when a component is missing, no folder, or a link now.
HeldFolder openExactFolderOf(const std::string& path);

// The words for a walk that did not reach its end, for a refusal line.
const char* linkWalkReason(LinkWalk walk);

}  // namespace kelmet
