// kelmet --restore [--force] DUMP FORM: an emergency dump put back as the form's
// pair with the safe save (journaled, all or nothing), refused when the form was
// changed after the dump was written unless forced.
#pragma once

#include <string>

namespace kelmet {

// The exit status: 0 restored, 1 refused or failed (said on the standard error
// stream).
int restoreDump(const std::string& dump, const std::string& form, bool force);

}  // namespace kelmet
