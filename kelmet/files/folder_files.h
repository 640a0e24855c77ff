// Reading what a held folder holds: the names in it, whether a name is free, and
// the bytes of a small regular file of the user's own (the journals and the dump
// records), reached without following a link and without blocking.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kelmet/platform/descriptors.h"

namespace kelmet {

// Every name in folder ("." and ".." too); empty when it cannot be read.
std::vector<std::string> namesIn(FolderFd folder);

// Whether nothing (not even a link) is at name in folder.
bool nameFree(FolderFd folder, const std::string& name);

// The bytes of name in folder when it is a regular file of the user's own of at
// most mostBytes; nothing for anything else.
std::optional<std::string> readOwnFile(FolderFd folder, const std::string& name, std::size_t mostBytes);

}  // namespace kelmet
