// Following symbolic links the way the kernel's protected-symlinks rule does: a
// link in a sticky, world-writable folder (such as /tmp) is followed only when it
// belongs to the user or to the folder's owner, so that another user cannot plant
// a link under a form's or a dump's name, or a link to a folder one component up,
// and have the editor write through it. The editor resolves every link of the
// paths it writes itself, so the kernel's own setting would not protect it.
#pragma once

#include <string>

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

// The words for a walk that did not reach its end, for a refusal line.
const char* linkWalkReason(LinkWalk walk);

}  // namespace kelmet
