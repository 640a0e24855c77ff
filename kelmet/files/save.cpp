// Saving the form. (Not yet written.)
#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"

namespace kelmet {

int saveForm(EditorState&, const std::string&, const std::string&) { return -1; }

}  // namespace kelmet
