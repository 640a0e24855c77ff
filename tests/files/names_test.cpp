// The attribute file's name, and which text files the editor refuses to open.
#include <sys/stat.h>
#include <unistd.h>

#include "kelmet/files/form_files.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

TEST(AttributeFileName, CutAtTheFirstDotOfTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"FORM.TXT", "FORM.kmt"},
      {"FORM", "FORM.kmt"},
      {"forms/a.frm", "forms/a.kmt"},
      {"a.b.c", "a.kmt"},
      {"./form.txt", "./form.kmt"},
      {"../forms/a.txt", "../forms/a.kmt"},
      {"/home/x/my.forms/a.txt", "/home/x/my.forms/a.kmt"},
      {"my.forms/a", "my.forms/a.kmt"},
      {"x.kmt", "x.kmt"},
  };
  for (const auto& [text, attributes] : cases) EXPECT_EQ(attributeFileNameFor(text), attributes) << text;
}

class OpenFormText : public FilesTest {};

TEST_F(OpenFormText, OpensAPlainFileWithOrWithoutAttributes) {
  writeFile(path("a.txt"), "abc");
  std::FILE* file = openFormText(path("a.txt"), path("a.kmt"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  writeFile(path("a.kmt"), std::string(1, '\0'));
  file = openFormText(path("a.txt"), path("a.kmt"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

TEST_F(OpenFormText, RefusesWhatCannotBeLoadedOrSavedSafely) {
  writeFile(path("x.kmt"), "text");
  writeFile(path("a.txt"), "text");
  ASSERT_EQ(symlink("a.txt", path("a.kmt").c_str()), 0);
  writeFile(path("h.txt"), "text");
  ASSERT_EQ(link(path("h.txt").c_str(), path("h.kmt").c_str()), 0);
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);

  const std::pair<std::string, const char*> refused[] = {
      {path("missing.txt"), "missing"},
      {path("d"), "a directory"},
      {path("x.kmt"), "attribute name is the text file's own name"},
      {path("a.txt"), "attribute name is a link to the text file"},
      {path("h.txt"), "attribute name is a hard link to the text file"},
      {"", "empty name"},
  };
  for (const auto& [name, why] : refused) {
    std::FILE* file = openFormText(name, attributeFileNameFor(name));
    EXPECT_EQ(file, nullptr) << why;
    if (file != nullptr) std::fclose(file);
  }
}

}  // namespace
}  // namespace kelmet::testing
