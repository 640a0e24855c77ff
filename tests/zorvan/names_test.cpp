// Name handling: the upper-case copy, the path split, the backup name and the
// help file's place.
#include <gtest/gtest.h>

#include "zorvan/names.h"

namespace zorvan {
namespace {

// Bytes above 0x7f pass through unchanged, so 0x80 and 0xe0 stay as they are while the z after
// them becomes Z.
TEST(Names, UpperNameChangesOnlyAsciiLetters) {
  EXPECT_EQ(upperName("prog-1.asm"), "PROG-1.ASM");
  EXPECT_EQ(upperName(std::string("\x80\xe0z", 3)), std::string("\x80\xe0Z", 3));
}

// Only the part after the last slash, backslash or colon is upper-cased, and it is cut at its
// first dot: a.b.c gives A.bak, while the dot in Dir.x is left alone. A name that starts with a
// dot has nothing before the cut, so .hidden gives just .bak.
TEST(Names, BackupNameKeepsTheDirectoryAsTyped) {
  struct Case {
    const char* input;
    const char* backup;
  } cases[] = {
      {"prog.asm", "PROG.bak"},
      {"src/Lib/prog.asm", "src/Lib/PROG.bak"},
      {"/tmp/Dir.x/a.b.c", "/tmp/Dir.x/A.bak"},
      {"c:prog.asm", "c:PROG.bak"},
      {"dir\\prog.asm", "dir\\PROG.bak"},
      {"a_very_long_name.asm", "A_VERY_LONG_NAME.bak"},
      {"longname_a.asm", "LONGNAME_A.bak"},
      {"eightchr.asm", "EIGHTCHR.bak"},
      {"FOO.ASM", "FOO.bak"},
      {"foo.inc", "FOO.bak"},
      {"noext", "NOEXT.bak"},
      {"dir/.hidden", "dir/.bak"},
  };
  for (const Case& c : cases) EXPECT_EQ(backupName(c.input), c.backup) << c.input;
}

// The extension is looked for in the last path component only, so a directory called old.bak does
// not count.
TEST(Names, BackupExtensionIsRecognisedInAnyCase) {
  EXPECT_TRUE(hasBackupExtension("old.bak"));
  EXPECT_TRUE(hasBackupExtension("dir.x/OLD.Bak"));
  EXPECT_TRUE(hasBackupExtension("old.bakery"));  // the extension is cut to four bytes
  EXPECT_FALSE(hasBackupExtension("old.ba"));
  EXPECT_FALSE(hasBackupExtension("bak.asm"));
  EXPECT_FALSE(hasBackupExtension("old.bak/prog.asm"));
}

// With an empty program path there is no directory to keep, and the bare file name comes back.
TEST(Names, HelpFileLiesBesideTheProgram) {
  EXPECT_EQ(helpFileName("/usr/local/bin/zorvan"), "/usr/local/bin/zvinfo.inf");
  EXPECT_EQ(helpFileName("/opt/a:b/zorvan"), "/opt/a:b/zvinfo.inf");
  EXPECT_EQ(helpFileName(""), "zvinfo.inf");
}

}  // namespace
}  // namespace zorvan
