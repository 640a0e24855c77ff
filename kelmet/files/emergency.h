// The emergency dump to KMT1.ABR / KMT2.ABR, behind the out-of-memory and hang-up
// ends declared in the document layer.
#pragma once

#include "kelmet/document/emergency_exits.h"

namespace kelmet {

inline constexpr char kDumpTextName[] = "KMT1.ABR";
inline constexpr char kDumpAttributeName[] = "KMT2.ABR";

}  // namespace kelmet
