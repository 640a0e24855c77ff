// The attribute file's name, and which text files the editor refuses to open.
#include <sys/stat.h>
#include <unistd.h>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "tests/files/files_fixture.h"

namespace kelmet::testing {
namespace {

// Checks how a text file name leads to an opened form, in three steps. The first derives the
// attribute file's name and is tested on names alone, without making files. The second looks on
// disk for a file of that name in another letter case, and falls back on the derived name when
// nothing fits. The third opens the pair, or gives a refusal whose exact wording is compared.
TEST(AttributeFileName, CutAtTheLastDotOfTheLastComponent) {
  // A dot in a folder name does not count: my.forms/a has none in its last component, so .kmt is
  // appended. A dump name must match whole and in capitals, with digits after the dash:
  // KMT1-12.ABR keeps its number and gives KMT2-12.ABR, while KMT1-1a.ABR falls back to the
  // ordinary rule.
  const std::pair<const char*, const char*> cases[] = {
      {"FORM.TXT", "FORM.kmt"},
      {"FORM", "FORM.kmt"},
      {"forms/a.frm", "forms/a.kmt"},
      {"a.b.c", "a.b.kmt"},
      {"anketa.copy.txt", "anketa.copy.kmt"},
      {"a.", "a.kmt"},
      {"./form.txt", "./form.kmt"},
      {"../forms/a.txt", "../forms/a.kmt"},
      {"/home/x/my.forms/a.txt", "/home/x/my.forms/a.kmt"},
      {"my.forms/a", "my.forms/a.kmt"},
      {"x.kmt", "x.kmt"},
      // Leading dots are part of the name, never a suffix.
      {".form", ".form.kmt"},
      {"dir/.form", "dir/.form.kmt"},
      {".form.txt", ".form.kmt"},
      {"..form", "..form.kmt"},
      // The emergency dump's text half, plain or numbered, and what merely looks like it.
      {"KMT1.ABR", "KMT2.ABR"},
      {"/home/x/KMT1.ABR", "/home/x/KMT2.ABR"},
      {"KMT1-12.ABR", "KMT2-12.ABR"},
      {"KMT2.ABR", "KMT2.kmt"},
      {"KMT1-.ABR", "KMT1-.kmt"},
      {"KMT1-1a.ABR", "KMT1-1a.kmt"},
      {"xKMT1.ABR", "xKMT1.kmt"},
      {"kmt1.abr", "kmt1.kmt"},
      {"KMT1.ABR/a", "KMT1.ABR/a.kmt"},
  };
  for (const auto& [text, attributes] : cases) EXPECT_EQ(attributeFileNameFor(text), attributes) << text;
}

// Which attribute file a text file opens with, in a folder holding the files
// named (a trailing "/" makes a folder).
class FoundAttributeFile : public FilesTest {};

TEST_F(FoundAttributeFile, TheDerivedNameElseOneOfAnotherLetterCase) {
  // Where nothing fits, found is the derived name, which then belongs to no file or to a folder.
  const struct {
    const char* name;
    std::vector<const char*> files;
    const char* text;
    const char* found;
  } cases[] = {
      {"copied from DOS", {"ANKETA.TXT", "ANKETA.KMT"}, "ANKETA.TXT", "ANKETA.KMT"},
      {"the exact name first", {"ANKETA.TXT", "ANKETA.KMT", "ANKETA.kmt"}, "ANKETA.TXT", "ANKETA.kmt"},
      {"then all capitals", {"ANKETA.TXT", "ANKETA.Kmt", "ANKETA.KMT", "ANKETA.kMT"}, "ANKETA.TXT", "ANKETA.KMT"},
      {"then the first in byte order", {"Anketa.txt", "ANKETA.kmt", "anketa.KMT"}, "Anketa.txt", "ANKETA.kmt"},
      {"the suffix's case before the base name's", {"Anketa.txt", "ANKETA.kmt", "Anketa.KMT"}, "Anketa.txt",
       "Anketa.KMT"},
      {"a base name in another case", {"anketa.txt", "ANKETA.KMT"}, "anketa.txt", "ANKETA.KMT"},
      {"a backup shares it, as on DOS", {"ANKETA.TXT", "ANKETA.BAK", "ANKETA.KMT"}, "ANKETA.BAK", "ANKETA.KMT"},
      {"nothing of the kind", {"ANKETA.TXT", "OTHER.KMT", "ANKETA.KMT.OLD"}, "ANKETA.TXT", "ANKETA.kmt"},
      {"a new form", {"ANKETA.KMT.x"}, "ANKETA.TXT", "ANKETA.kmt"},
      {"in a folder, kept as typed", {"Sub/", "Sub/ANKETA.TXT", "Sub/ANKETA.KMT"}, "./Sub/ANKETA.TXT",
       "./Sub/ANKETA.KMT"},
      {"never a folder", {"ANKETA.TXT", "ANKETA.KMT/"}, "ANKETA.TXT", "ANKETA.kmt"},
      {"never the text file itself", {"A.KMT"}, "A.KMT", "A.kmt"},
      {"never another form's own", {"T.TXT", "t.txt", "t.kmt"}, "T.TXT", "T.kmt"},
      // anketa.txt beside ANKETA.TXT could mean ANKETA.KMT as well: only the form
      // whose base name it carries takes it.
      {"twins: the one it names", {"ANKETA.TXT", "anketa.txt", "ANKETA.KMT"}, "ANKETA.TXT", "ANKETA.KMT"},
      {"twins: not the other", {"ANKETA.TXT", "anketa.txt", "ANKETA.KMT"}, "anketa.txt", "anketa.kmt"},
      {"twins: neither of another base", {"Anketa.txt", "anketa.txt", "ANKETA.KMT"}, "Anketa.txt", "Anketa.kmt"},
      {"the dump", {"KMT1.ABR", "KMT2.ABR"}, "KMT1.ABR", "KMT2.ABR"},
      {"a numbered dump", {"KMT1-3.ABR", "KMT2-3.ABR", "KMT2.ABR"}, "KMT1-3.ABR", "KMT2-3.ABR"},
      {"a leading dot", {".form", ".form.kmt", ".kmt"}, ".form", ".form.kmt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder named after it, so its files cannot affect the others; case names
    // must therefore be unique and free of slashes.
    const std::string folder = path(c.name);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Made in the order listed, so a folder such as Sub/ must come before the files in it.
    for (const std::string file : c.files) {
      if (file.back() == '/')
        ASSERT_EQ(mkdir((folder + "/" + file).c_str(), 0755), 0);
      else
        writeFile(folder + "/" + file, "x");
    }
    // The prefix is compared too: ./Sub/ must come back with its dot, not tidied away.
    EXPECT_EQ(findAttributeFile(folder + "/" + c.text), folder + "/" + c.found);
  }
}

class OpenForm : public FilesTest {};

TEST_F(OpenForm, OpensAPlainFileWithOrWithoutAttributes) {
  writeFile(path("a.txt"), "abc");
  FormOpening form = openForm(path("a.txt"), path("a.kmt"));
  ASSERT_TRUE(form) << form.refusal;
  EXPECT_GE(form.text, 0);
  // A missing attribute file is no refusal; -1 marks it as absent.
  EXPECT_EQ(form.attributes, -1);
  EXPECT_FALSE(form.isNew);
  // Built by count, because the literal "\0" would convert to an empty string.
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
  // Opening a new form must not create either file.
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(OpenForm, RefusesWhatCannotBeLoadedOrSavedSafelyAndSaysWhy) {
  writeFile(path("x.kmt"), "text");
  writeFile(path("a.txt"), "text");
  // The target is relative to the link's own folder, so a.kmt reaches a.txt though the names
  // differ.
  ASSERT_EQ(symlink("a.txt", path("a.kmt").c_str()), 0);
  writeFile(path("h.txt"), "text");
  // A hard link leaves no link to follow; both names are the same inode.
  ASSERT_EQ(link(path("h.txt").c_str(), path("h.kmt").c_str()), 0);
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  // Without this file orphan.txt would count as a new form; the refusal names the attribute file,
  // not the text.
  writeFile(path("orphan.kmt"), std::string(1, '\0'));
  // A link to itself can never be resolved.
  ASSERT_EQ(symlink("loop.txt", path("loop.txt").c_str()), 0);

  // System errors are expected in the C library's English wording. An empty name leaves nothing
  // before the colon.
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
