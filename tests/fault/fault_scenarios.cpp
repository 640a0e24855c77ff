// The scenarios of the fault suite: their trees, runs and outputs.
#include "tests/fault/fault_scenarios.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cctype>
#include <regex>
#include <stdexcept>

namespace kelmet::faults {

namespace {

// A form of two lines, a label and a field on each; its attributes.
const std::string kFormText = "Name: ____\r\nCity: ____";
const std::string kFormAttributes = std::string("\x1a\x10\x00\x1a\x10\x00", 6);
// An older version of a form written over, and an older dump pair.
const std::string kOldText = "Name: Old_\r\nCity: ____";
const std::string kDumpText = "dumped before";
const std::string kDumpAttributes = std::string("\x34\x00", 2);
const std::string kAssembler = "start:\r\n    push ax\r\n    push bx\r\n    mov  ax,bx\r\n";

void folder(const std::string& path, mode_t mode = 0755) {
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + path);
  chmod(path.c_str(), mode);
}

void own(const std::string& path, const RunUser& user) {
  if (user.switched && lchown(path.c_str(), user.uid, user.gid) != 0) throw std::runtime_error("cannot chown " + path);
}

// The folders every run has: its temporary folder (TMPDIR), its home (the state
// folder goes below it), and
// files that belong to nobody the run may touch: a note beside the forms, one
// in the home folder.
void commonTree(const std::string& root, const RunUser& user) {
  folder(root + "/tmp", 01777);
  folder(root + "/home");
  own(root + "/home", user);
  writeFileBytes(root + "/home/keep.txt", "the user's own file\n");
  folder(root + "/forms");
  own(root + "/forms", user);
  writeFileBytes(root + "/forms/notes.txt", "beside the form\n");
}

void formPair(const std::string& root, const std::string& stem, const std::string& text, const RunUser& user) {
  writeFileBytes(root + "/" + stem + ".txt", text);
  writeFileBytes(root + "/" + stem + ".kmt", kFormAttributes);
  own(root + "/" + stem + ".txt", user);
  own(root + "/" + stem + ".kmt", user);
}

Scenario editorSave(const std::string& name, const std::string& form) {
  Scenario s;
  s.name = name;
  s.user = ownUser();
  s.folder = "forms";
  s.command = {kFaultEditor, "save", form};
  const std::string stem = "forms/" + form.substr(0, form.find('.'));
  s.units = {{stem + ".txt", stem + ".kmt"}};
  s.reopened = {stem + ".txt"};
  return s;
}

}  // namespace

std::vector<Scenario> writingScenarios() {
  std::vector<Scenario> all;
  {
    Scenario s = editorSave("editor save, renamed", "form.txt");
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
    };
    all.push_back(s);
  }
  {
    // The text file has a second name: it is rewritten in place, and both names
    // show the same bytes, old or new.
    Scenario s = editorSave("editor save, hard-linked", "form.txt");
    s.units = {{"forms/form.txt", "forms/form.kmt", "forms/link.txt"}};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
      if (link((root + "/forms/form.txt").c_str(), (root + "/forms/link.txt").c_str()) != 0)
        throw std::runtime_error("cannot link");
    };
    all.push_back(s);
  }
  {
    // A folder the user may not write (as root: the run is another user's, in
    // root's folder): the copies and the journal go to the state folder and
    // both files are rewritten in place.
    Scenario s = editorSave("editor save, in place", "form.txt");
    s.user = unprivilegedUser();
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
      chmod((root + "/forms").c_str(), 0555);
      if (u.switched) {
        lchown((root + "/forms").c_str(), 0, 0);
        chmod((root + "/forms").c_str(), 0755);
      }
    };
    all.push_back(s);
  }
  {
    Scenario s = editorSave("editor save, new pair", "new.txt");
    s.build = [u = s.user](const std::string& root) { commonTree(root, u); };
    all.push_back(s);
  }
  {
    // The form is modified when the terminal goes away: the dump goes to the
    // working folder, where an older dump pair is moved aside first, or, when
    // that fails, to the home folder.
    Scenario s;
    s.name = "emergency dump";
    s.kind = Scenario::Kind::dump;
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kFaultEditor, "dump", "form.txt"};
    s.successStatus = 3;
    s.units = {{"forms/form.txt", "forms/form.kmt"}};
    s.reopened = {"forms/form.txt"};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
      writeFileBytes(root + "/forms/KMT1.ABR", kDumpText);
      writeFileBytes(root + "/forms/KMT2.ABR", kDumpAttributes);
    };
    all.push_back(s);
  }
  {
    // The filled form replaces an older one under its name.
    Scenario s;
    s.name = "--fill";
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kKelmet, "--fill", "form.txt", "filled.txt"};
    s.input = "{\"Name:\": \"Ann\", \"City:\": \"Oslo\"}";
    s.units = {{"forms/filled.txt", "forms/filled.kmt"}};
    s.reopened = {"forms/filled.txt"};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
      formPair(root, "forms/filled", kOldText, u);
    };
    all.push_back(s);
  }
  {
    // Two forms from a table: each is written whole or not at all.
    Scenario s;
    s.name = "--fill --csv";
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kKelmet, "--fill", "--csv", "form.txt", "out"};
    s.input = "file,Name:,City:\r\na.txt,Ann,Oslo\r\nb.txt,Bob,Rome\r\n";
    s.units = {{"forms/out/a.txt", "forms/out/a.kmt"}, {"forms/out/b.txt", "forms/out/b.kmt"}};
    s.reopened = {"forms/out/a.txt", "forms/out/b.txt"};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
      folder(root + "/forms/out");
    };
    all.push_back(s);
  }
  {
    Scenario s;
    s.name = "--from-text";
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kKelmet, "--from-text", "blank.utf8", "blank.txt"};
    s.units = {{"forms/blank.txt", "forms/blank.kmt"}};
    s.reopened = {"forms/blank.txt"};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      writeFileBytes(root + "/forms/blank.utf8", "Имя: ____  Город: ______\nДата: __.__.____\n");
    };
    all.push_back(s);
  }
  {
    // A dump put back over the form it was made from, the form older than it.
    Scenario s;
    s.name = "--restore";
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kKelmet, "--restore", "KMT1.ABR", "form.txt"};
    s.units = {{"forms/form.txt", "forms/form.kmt"}};
    s.reopened = {"forms/form.txt"};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      formPair(root, "forms/form", kFormText, u);
      const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      for (const char* name : {"/forms/form.txt", "/forms/form.kmt"})
        utimensat(AT_FDCWD, (root + name).c_str(), hourAgo, 0);
      writeFileBytes(root + "/forms/KMT1.ABR", kOldText);
      writeFileBytes(root + "/forms/KMT2.ABR", kFormAttributes);
    };
    all.push_back(s);
  }
  {
    Scenario s;
    s.name = "zorvan IN OUT";
    s.kind = Scenario::Kind::mergeSeparate;
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kZorvan, "-q", "prog.asm", "out.asm"};
    s.units = {{"forms/out.asm"}};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      writeFileBytes(root + "/forms/prog.asm", kAssembler);
      writeFileBytes(root + "/forms/out.asm", "an older output\r\n");
    };
    all.push_back(s);
  }
  {
    Scenario s;
    s.name = "zorvan IN IN";
    s.kind = Scenario::Kind::mergeBackup;
    s.user = ownUser();
    s.folder = "forms";
    s.command = {kZorvan, "-q", "prog.asm", "prog.asm"};
    s.units = {{"forms/prog.asm", "forms/PROG.bak"}};
    s.build = [u = s.user](const std::string& root) {
      commonTree(root, u);
      writeFileBytes(root + "/forms/prog.asm", kAssembler);
    };
    all.push_back(s);
  }
  return all;
}

std::vector<Scenario> powerCutScenarios() {
  std::vector<Scenario> all;
  for (const char* name : {"editor save, renamed", "editor save, hard-linked", "editor save, in place", "emergency dump",
                           "zorvan IN IN"})
    all.push_back(scenarioNamed(name));
  // A form of many blocks: each file goes out in several writes, and the rewrite
  // in place copies it in several, any of which a cut may lose.
  Scenario large = scenarioNamed("editor save, hard-linked");
  large.name = "editor save, hard-linked, large form";
  large.build = [u = large.user](const std::string& root) {
    commonTree(root, u);
    std::string text = kFormText;
    std::string attributes = kFormAttributes;
    while (text.size() < 300000) {
      text += "\r\n" + kFormText;
      attributes += kFormAttributes;
    }
    writeFileBytes(root + "/forms/form.txt", text);
    writeFileBytes(root + "/forms/form.kmt", attributes);
    if (link((root + "/forms/form.txt").c_str(), (root + "/forms/link.txt").c_str()) != 0)
      throw std::runtime_error("cannot link");
  };
  all.push_back(large);
  return all;
}

Scenario scenarioNamed(const std::string& name) {
  for (Scenario& s : writingScenarios())
    if (s.name == name) return s;
  throw std::runtime_error("no scenario " + name);
}

RunSpec specIn(const Scenario& scenario, const std::string& root) {
  RunSpec spec;
  spec.command = scenario.command;
  spec.folder = root + "/" + scenario.folder;
  spec.home = root + "/" + scenario.home();
  spec.input = scenario.input;
  spec.user = scenario.user;
  return spec;
}

std::string openAgain(const Scenario& scenario, const std::string& root) {
  std::string said;
  for (const std::string& form : scenario.reopened) {
    const std::size_t slash = form.rfind('/');
    RunSpec spec = specIn(scenario, root);
    spec.folder = root + "/" + form.substr(0, slash);
    spec.command = {kFaultEditor, "open", form.substr(slash + 1)};
    spec.input.clear();
    struct stat st {};
    if (stat(spec.folder.c_str(), &st) != 0) continue;
    const RunResult result = runInjected(spec, root, Injection{}, false);
    if (result.status != 0) said += form + ": " + result.out + result.err;
  }
  return said;
}

UnitState unitIn(const TreeImage& image, const std::vector<std::string>& unit) {
  UnitState state;
  for (const std::string& path : unit) {
    const auto found = image.find(path);
    state.push_back(found == image.end() ? std::nullopt : std::optional<std::string>(found->second.bytes));
  }
  return state;
}

bool isDumpName(const std::string& path) {
  static const std::regex dump(R"((^|.*/)KMT[12](-[0-9]+)?\.ABR$)");
  return std::regex_match(path, dump);
}

bool isDumpRecord(const std::string& path) {
  static const std::regex record(R"(^home/\.local/state/kelmet/dump-[^/]*\.record$)");
  return std::regex_match(path, record);
}

std::string testNameOf(const std::string& scenarioName) {
  std::string name;
  for (const char c : scenarioName)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (!name.empty() && name.back() != '_') name += '_';
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace kelmet::faults
