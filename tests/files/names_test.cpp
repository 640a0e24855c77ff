// The attribute file's name, and which text files the editor refuses to open.
#include <sys/stat.h>
#include <unistd.h>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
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

class OpenForm : public FilesTest {};

TEST_F(OpenForm, OpensAPlainFileWithOrWithoutAttributes) {
  writeFile(path("a.txt"), "abc");
  FormOpening form = openForm(path("a.txt"), path("a.kmt"));
  ASSERT_TRUE(form) << form.refusal;
  EXPECT_GE(form.text, 0);
  EXPECT_EQ(form.attributes, -1);
  EXPECT_FALSE(form.isNew);
  writeFile(path("a.kmt"), std::string(1, '\0'));
  form = openForm(path("a.txt"), path("a.kmt"));
  ASSERT_TRUE(form) << form.refusal;
  EXPECT_GE(form.attributes, 0);
}

TEST_F(OpenForm, AMissingFileInAnExistingFolderIsANewForm) {
  FormOpening form = openForm(path("new.txt"), path("new.kmt"));
  ASSERT_TRUE(form) << form.refusal;
  EXPECT_TRUE(form.isNew);
  EXPECT_EQ(form.text, -1);
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(OpenForm, RefusesWhatCannotBeLoadedOrSavedSafelyAndSaysWhy) {
  writeFile(path("x.kmt"), "text");
  writeFile(path("a.txt"), "text");
  ASSERT_EQ(symlink("a.txt", path("a.kmt").c_str()), 0);
  writeFile(path("h.txt"), "text");
  ASSERT_EQ(link(path("h.txt").c_str(), path("h.kmt").c_str()), 0);
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  writeFile(path("orphan.kmt"), std::string(1, '\0'));
  ASSERT_EQ(symlink("loop.txt", path("loop.txt").c_str()), 0);

  const std::pair<std::string, std::string> refused[] = {
      {path("nowhere/missing.txt"), path("nowhere/missing.txt") + ": No such file or directory"},
      {path("a.txt/b.txt"), path("a.txt/b.txt") + ": Not a directory"},
      {path("d"), path("d") + ": Is a directory"},
      {path("x.kmt"), path("x.kmt") + ": the attribute file would be the text file itself"},
      {path("a.txt"), path("a.txt") + ": the attribute file would be the text file itself"},
      {path("h.txt"), path("h.txt") + ": the attribute file would be the text file itself"},
      {path("orphan.txt"), path("orphan.kmt") + ": an attribute file whose text file does not exist"},
      {path("loop.txt"), path("loop.txt") + ": Too many levels of symbolic links"},
      {"", ": No such file or directory"},
  };
  for (const auto& [name, why] : refused) {
    FormOpening form = openForm(name, attributeFileNameFor(name));
    EXPECT_FALSE(form) << name;
    EXPECT_EQ(form.refusal, why);
  }
  EXPECT_EQ(refusalLine("a/b.txt: No such file or directory"), "kelmet: a/b.txt: No such file or directory\n");
}

}  // namespace
}  // namespace kelmet::testing
