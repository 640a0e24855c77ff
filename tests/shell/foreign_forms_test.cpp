// Forms that come from elsewhere, opened and saved by the whole editor on real
// files: a pair copied from DOS with its names in capitals, names with more than
// one dot or a leading one, the emergency dump, a form the user may not write
// (said at start, one beep at the first edit) and a text that looks like UTF-8.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "kelmet/files/emergency.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/texts.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kForm = {{"Name:_____", "3333300000", 0}};
// The same form with every cell a field, as it loads without its attribute file.
const std::vector<FormLine> kBare = {{"Name:_____", "0000000000", 0}};
// Typed into each: "Ivan" at the first field (after the label, or at the start).
const std::vector<FormLine> kTyped = {{"Name:Ivan_____", "33333000000000", 0}};
const std::vector<FormLine> kBareTyped = {{"IvanName:_____", "00000000000000", 0}};

constexpr std::uint8_t kHeaderColour = 0x50;
constexpr std::uint8_t kColumnColour = 0x1F;

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Pair {
  const char* name;
  const char* text;                     // the form opened
  std::vector<const char*> attributes;  // attribute files written beside it: its own first
  // Other forms beside it (text and attribute file), with kForm.
  std::vector<std::pair<const char*, const char*>> others;
  const char* used;                     // the attribute file the editor reads and writes
  bool labels;                          // the form shows kForm's labels
};

TEST(ForeignForms, OpenWithTheirAttributeFileAndSaveToIt) {
  const Pair pairs[] = {
      {"copied from DOS", "ANKETA.TXT", {"ANKETA.KMT"}, {}, "ANKETA.KMT", true},
      {"both spellings: the exact name", "ANKETA.TXT", {"ANKETA.kmt", "ANKETA.KMT"}, {}, "ANKETA.kmt", true},
      {"a copy with two dots, no layout of its own", "anketa.copy.txt", {}, {{"anketa.txt", "anketa.kmt"}}, "anketa.copy.kmt", false},
      {"a copy with its own layout", "anketa.copy.txt", {"anketa.copy.kmt"}, {{"anketa.txt", "anketa.kmt"}}, "anketa.copy.kmt", true},
      {"a leading dot", ".form", {".form.kmt"}, {}, ".form.kmt", true},
      {"a leading dot, no layout", ".form", {}, {}, ".form.kmt", false},
      {"the dump", "KMT1.ABR", {"KMT2.ABR"}, {}, "KMT2.ABR", true},
      {"a numbered dump", "KMT1-2.ABR", {"KMT2-2.ABR"}, {{"KMT1.ABR", "KMT2.ABR"}}, "KMT2-2.ABR", true},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    EditorHarness h;
    writeFile(h.dir + "/" + pair.text, formText(kForm));
    // The form's own attribute file has its layout; any other one found beside it
    // marks every cell a label, so that reading it would show.
    for (std::size_t i = 0; i < pair.attributes.size(); ++i)
      writeFile(h.dir + "/" + pair.attributes[i], formAttributes(i == 0 ? kForm : std::vector<FormLine>{
                                                                                     {"Name:_____", "2222222222", 2}}));
    for (const auto& [otherText, otherAttributes] : pair.others) {
      writeFile(h.dir + "/" + otherText, formText(kForm));
      writeFile(h.dir + "/" + otherAttributes, formAttributes(kForm));
    }
    std::vector<std::string> before = listing(h.dir);
    std::vector<std::pair<std::string, std::string>> untouched;
    for (const std::string& name : before)
      if (name != pair.text && name != pair.used) untouched.emplace_back(name, *readFile(h.dir + "/" + name));

    ASSERT_FALSE(h.start(std::string(pair.text)));
    EXPECT_EQ(h.state.session.attributeFileName, pair.used);
    EXPECT_EQ(h.console.at(1, 2).colour, pair.labels ? kHeaderColour : kColumnColour);
    EXPECT_EQ(h.console.at(6, 2).colour, kColumnColour);
    h.console.type("Ivan");
    h.console.press({keys::kEsc, keys::kF2});
    EXPECT_EQ(h.resume(), 0);

    const std::vector<FormLine>& typed = pair.labels ? kTyped : kBareTyped;
    EXPECT_EQ(readFile(h.dir + "/" + pair.text), formText(typed));
    EXPECT_EQ(readFile(h.dir + "/" + pair.used), formAttributes(typed));
    // Nothing beside it appeared or changed (the attribute file a form without one
    // creates is the only new name).
    if (std::find(before.begin(), before.end(), pair.used) == before.end()) before.push_back(pair.used);
    std::sort(before.begin(), before.end());
    EXPECT_EQ(listing(h.dir), before);
    for (const auto& [name, bytes] : untouched) EXPECT_EQ(readFile(h.dir + "/" + name), bytes) << name;
  }
}

// The attribute file found for a DOS pair is the one the check for changes on
// disk watches and the one a save interrupted by a crash completes.
TEST(ForeignForms, TheFoundAttributeFileIsWatchedAndJournalled) {
  {
    EditorHarness h;
    writeFile(h.dir + "/ANKETA.TXT", formText(kForm));
    writeFile(h.dir + "/ANKETA.KMT", formAttributes(kForm));
    ASSERT_FALSE(h.start(std::string("ANKETA.TXT")));
    h.console.type("Ivan");
    ASSERT_FALSE(h.resume());
    writeFile(h.dir + "/ANKETA.KMT", formAttributes(kBare));  // another program wrote it
    h.console.press(keys::kF2);
    EXPECT_FALSE(h.resume());  // the box waits for its key
    EXPECT_EQ(h.console.rowText(22).substr(1, 30), cp866("Файл изменён другой программой"));
    EXPECT_EQ(readFile(h.dir + "/ANKETA.KMT"), formAttributes(kBare));
  }
  EditorHarness h;
  writeFile(h.dir + "/ANKETA.TXT", formText(kForm));
  writeFile(h.dir + "/ANKETA.KMT", formAttributes(kForm));
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Killed once the text file is in place and the attribute file is not.
    h.state.session.testHooks.saveStepHook = [](SaveStep step) {
      if (step == SaveStep::textInPlace) raise(SIGKILL);
    };
    h.start(std::string("ANKETA.TXT"));
    h.console.type("Ivan");
    h.console.press(keys::kF2);
    h.resume();
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_FALSE(h.start(std::string("ANKETA.TXT")));
  EXPECT_EQ(h.console.errors, "kelmet: ANKETA.TXT: a save that was interrupted has been completed\n");
  EXPECT_EQ(readFile(h.dir + "/ANKETA.KMT"), formAttributes(kTyped));
  EXPECT_EQ(listing(h.dir), (std::vector<std::string>{"ANKETA.KMT", "ANKETA.TXT"}));
  EXPECT_EQ(h.console.at(1, 2).colour, kHeaderColour);
}

// A hang-up writes the dump and names the command that reopens it; that command
// shows the form with its labels, and F2 writes it back to the same pair.
TEST(ForeignForms, TheDumpReopensAsItWasWrittenAndSavesInPlace) {
  EditorHarness first;
  first.writeForm(kForm);
  ASSERT_FALSE(first.start());
  first.console.type("Ivan");
  ASSERT_FALSE(first.resume());
  {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(first.dir);
    try {
      hangUp(first.state, SIGHUP);
    } catch (const ProgramEnded&) {
    }
    std::filesystem::current_path(previous);
  }
  const std::string dump = first.dir + "/KMT1.ABR";
  EXPECT_EQ(first.console.errors, "kelmet: the unsaved form was written to " + dump + " and " + first.dir +
                                      "/KMT2.ABR; to reopen it: kelmet " + dump + "\n");

  EditorHarness second;
  ASSERT_FALSE(second.start(dump));
  EXPECT_EQ(second.state.document.lineCount, 1);
  EXPECT_EQ(second.console.at(1, 2).colour, kHeaderColour);
  EXPECT_EQ(second.state.document.cursorColumn, 5);
  second.console.press(keys::kEnd);
  second.console.type("!");
  second.console.press(keys::kF2);
  EXPECT_FALSE(second.resume());
  EXPECT_FALSE(second.state.document.modified);
  const std::vector<FormLine> saved = {{"Name:Ivan_____!", "333330000000000", 0}};
  EXPECT_EQ(readFile(dump), formText(saved));
  EXPECT_EQ(readFile(first.dir + "/KMT2.ABR"), formAttributes(saved));
  EXPECT_EQ(listing(first.dir), (std::vector<std::string>{"KMT1.ABR", "KMT2.ABR", "form.kmt", "form.txt"}));
}

// Root may write a file of mode 0444 too, but a save refuses it for every user,
// so the form says so for every user.
TEST(ForeignForms, AReadOnlyFormSaysSoUntilTheFirstKeyAndBeepsOnceAtTheFirstEdit) {
  const struct {
    const char* name;
    bool textReadOnly, attributesReadOnly;
  } cases[] = {
      {"the text file", true, false},
      {"the attribute file", false, true},
      {"both", true, true},
      {"neither", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.writeForm(kForm);
    if (c.textReadOnly) {
      ASSERT_EQ(chmod(h.textPath.c_str(), 0444), 0);
    }
    if (c.attributesReadOnly) {
      ASSERT_EQ(chmod(h.attributePath.c_str(), 0444), 0);
    }
    const bool readOnly = c.textReadOnly || c.attributesReadOnly;
    ASSERT_FALSE(h.start());
    EXPECT_EQ(h.console.rowText(1).substr(1, 13), cp866(readOnly ? "Только чтение" : "F1 - помощь  "));
    EXPECT_EQ(h.console.tones, 0);
    // A key that changes nothing takes the notice away and does not beep.
    h.console.press(keys::kRight);
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(h.console.rowText(1).substr(1, 8), "form.txt");
    EXPECT_EQ(h.console.tones, 0);
    // The first edit beeps, the next ones do not.
    h.console.type("I");
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(h.console.tones, readOnly ? 1 : 0);
    h.console.type("van");
    h.console.press(keys::kBackspace);
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(h.console.tones, readOnly ? 1 : 0);
  }
}

// In a folder the user may not write, a missing attribute file that a save would
// have to create makes the form read-only; two files that exist and may be
// written are rewritten in place, so that form is not. Root may create files in
// any folder: the editor runs as nobody then.
TEST(ForeignForms, AnAttributeFileThatCannotBeCreatedMakesTheFormReadOnly) {
  for (const bool withAttributes : {false, true}) {
    SCOPED_TRACE(withAttributes ? "both files there" : "no attribute file");
    EditorHarness h;
    if (withAttributes)
      h.writeForm(kForm);
    else
      writeFile(h.textPath, formText(kForm));
    for (const std::string& file : listing(h.dir)) ASSERT_EQ(chmod((h.dir + "/" + file).c_str(), 0666), 0);
    ASSERT_EQ(chmod(h.dir.c_str(), 0555), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      if (h.start()) _exit(3);
      const bool said = h.console.rowText(1).substr(1, 13) == cp866("Только чтение");
      _exit(said == !withAttributes ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(chmod(h.dir.c_str(), 0700), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A text file of a program of today, in UTF-8, loads byte for byte as ever; the
// info line says what it looks like until the first key.
TEST(ForeignForms, ATextThatLooksLikeUtf8SaysSoUntilTheFirstKey) {
  const std::string notice = texts::kLooksLikeUtf8;
  const std::string utf8Line = "\xd0\xa4\xd0\xb0\xd0\xbc\xd0\xb8\xd0\xbb\xd0\xb8\xd1\x8f: ________";  // Фамилия:
  const struct {
    const char* name;
    std::string text;
    bool looksLikeUtf8;
  } cases[] = {
      {"UTF-8", utf8Line + "\r\n" + utf8Line, true},
      // Wide enough for a size of five digits: the notice still shows whole.
      {"a long UTF-8 text", [&] {
         std::string text = utf8Line;
         while (text.size() < 20000) text += "\r\n" + utf8Line;
         return text;
       }(), true},
      {"UTF-8 with a few stray bytes", utf8Line + "\xa8\xe3", true},
      {"code page 866 Cyrillic", cp866("Фамилия: ________\r\nИмя, отчество: ________ ёЁ"), false},
      {"ASCII", "Name: ____", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    writeFile(h.textPath, c.text);
    ASSERT_FALSE(h.start());
    EXPECT_EQ(h.state.document.charCount, static_cast<std::int32_t>(c.text.size()));
    if (c.looksLikeUtf8)
      EXPECT_EQ(h.console.rowText(1).substr(1, notice.size()), notice);
    else
      EXPECT_EQ(h.console.rowText(1).substr(1, 11), cp866("F1 - помощь"));
    h.console.press(keys::kRight);
    EXPECT_FALSE(h.resume());
    const std::string size = std::to_string(c.text.size());
    EXPECT_EQ(h.console.rowText(1).substr(1, 9), std::string("form.txt\0", 9));
    EXPECT_EQ(h.console.rowText(1).substr(41 - size.size(), size.size()), size);
    EXPECT_EQ(h.console.tones, 0);
  }
}

// The bundled sample has nothing to say: the info line names the help key until
// the first key, then the file.
TEST(ForeignForms, TheBundledSampleSaysOnlyWhereTheHelpIs) {
  EditorHarness h;
  h.writeSample();
  ASSERT_FALSE(h.start(std::string("anketa.txt")));
  EXPECT_EQ(h.console.rowText(1).substr(1, 12), cp866("F1 - помощь "));
  h.console.press(keys::kDown);
  ASSERT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowText(1).substr(1, 11), std::string("anketa.txt\0", 11));
  EXPECT_EQ(h.console.tones, 0);
}

}  // namespace
}  // namespace kelmet::testing
