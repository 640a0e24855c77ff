// Loading the form's text file and attribute file. (Not yet written.)
#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"

namespace kelmet {

std::string attributeFileNameFor(const std::string& textFileName) {
  return textFileName.substr(0, textFileName.find('.')) + ".kmt";
}

std::FILE* openFormText(const std::string& textFileName, const std::string&) {
  return std::fopen(textFileName.c_str(), "rb");
}

void loadForm(EditorState&, std::FILE* textFile) { std::fclose(textFile); }

}  // namespace kelmet
