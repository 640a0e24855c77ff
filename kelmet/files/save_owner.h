// Who a save belongs to, told apart for good: the boot the process runs in
// (/proc/sys/kernel/random/boot_id), its pid and the moment it started
// (/proc/PID/stat). A pid alone is not enough: after a reboot, or once a process
// has ended, the same pid belongs to an unrelated process. The save's journal
// records all three; its temporaries and the journal's own name carry the owner
// tag "<first 8 of the boot id>-<pid>-<start>-<random>", so that the start-up can
// tell stale files of dead editors from those of live ones. Nothing here
// allocates memory (the emergency dump names its temporaries through it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelmet/document/session_state.h"  // SaveOwner

namespace kelmet {

// This process.
SaveOwner currentSaveOwner();

// Whether the process the owner names still runs: the same boot, a process of
// that pid, started at the same moment. Where /proc cannot tell (not mounted),
// a running process of that pid counts as the owner.
bool saveOwnerRuns(const SaveOwner& owner);

// The owner tag of this process with a fresh random part, into out (at least
// kOwnerTagBytes); false when it does not fit.
inline constexpr std::size_t kOwnerTagBytes = 72;
bool makeOwnerTag(char* out, std::size_t capacity);

// The owner tag's part before its random part, "<first 8 of the boot id>-<pid>-
// <start>-", for an owner (as makeOwnerTag writes it), into out; its length, or 0
// when it does not fit.
std::size_t ownerTagStart(const SaveOwner& owner, char* out, std::size_t capacity);

// Whether the owner tag that starts at tag (and ends at tagEnd) names a process
// that still runs; a tag that cannot be read counts as live (it is left alone).
bool ownerTagRuns(const char* tag, const char* tagEnd);

}  // namespace kelmet
