// The scenarios of the fault suite: their trees, runs and outputs.
#include "tests/fault/fault_scenarios.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cctype>
#include <map>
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

using Files = std::function<void(const std::string& root, const RunUser& user)>;

// A run in the forms folder of the common tree, with files of its own.
Scenario scenario(const std::string& name, Scenario::Kind kind, const RunUser& user,
                  std::vector<std::string> command, std::vector<std::vector<std::string>> units,
                  std::vector<std::string> reopened, const Files& files) {
  Scenario s;
  s.name = name;
  s.kind = kind;
  s.user = user;
  s.folder = "forms";
  s.command = std::move(command);
  s.units = std::move(units);
  s.reopened = std::move(reopened);
  s.build = [user, files](const std::string& root) {
    commonTree(root, user);
    files(root, user);
  };
  return s;
}

// The editor typing into the form and saving it with F2.
Scenario editorSave(const std::string& name, const std::string& form, const RunUser& user, const Files& files) {
  const std::string stem = "forms/" + form.substr(0, form.find('.'));
  return scenario(name, Scenario::Kind::formSave, user, {kFaultEditor, "save", form},
                  {{stem + ".txt", stem + ".kmt"}}, {stem + ".txt"}, files);
}

// A kelmet task writing form pairs.
Scenario task(const std::string& name, std::vector<std::string> arguments,
              std::vector<std::vector<std::string>> units, std::vector<std::string> reopened, const Files& files) {
  arguments.insert(arguments.begin(), kKelmet);
  return scenario(name, Scenario::Kind::formSave, ownUser(), std::move(arguments), std::move(units),
                  std::move(reopened), files);
}

void theForm(const std::string& root, const RunUser& user) { formPair(root, "forms/form", kFormText, user); }

}  // namespace

std::vector<Scenario> writingScenarios() {
  std::vector<Scenario> all;
  all.push_back(editorSave("editor save, renamed", "form.txt", ownUser(), theForm));
  // The text file has a second name: it is rewritten in place, and both names
  // show the same bytes, old or new.
  all.push_back(editorSave("editor save, hard-linked", "form.txt", ownUser(), [](const std::string& root, const RunUser& u) {
    theForm(root, u);
    if (link((root + "/forms/form.txt").c_str(), (root + "/forms/link.txt").c_str()) != 0)
      throw std::runtime_error("cannot link");
  }));
  all.back().units = {{"forms/form.txt", "forms/form.kmt", "forms/link.txt"}};
  // A folder the user may not write (as root: the run is another user's, in
  // root's folder): the copies and the journal go to the state folder and both
  // files are rewritten in place.
  all.push_back(editorSave("editor save, in place", "form.txt", unprivilegedUser(),
                           [](const std::string& root, const RunUser& u) {
                             theForm(root, u);
                             chmod((root + "/forms").c_str(), 0555);
                             if (u.switched) {
                               lchown((root + "/forms").c_str(), 0, 0);
                               chmod((root + "/forms").c_str(), 0755);
                             }
                           }));
  all.push_back(editorSave("editor save, new pair", "new.txt", ownUser(), [](const std::string&, const RunUser&) {}));
  // The form is modified when the terminal goes away: the dump goes to the
  // working folder, where an older dump pair is moved aside first, or, when that
  // fails, to the home folder.
  all.push_back(scenario("emergency dump", Scenario::Kind::dump, ownUser(), {kFaultEditor, "dump", "form.txt"},
                         {{"forms/form.txt", "forms/form.kmt"}}, {"forms/form.txt"},
                         [](const std::string& root, const RunUser& u) {
                           theForm(root, u);
                           writeFileBytes(root + "/forms/KMT1.ABR", kDumpText);
                           writeFileBytes(root + "/forms/KMT2.ABR", kDumpAttributes);
                         }));
  all.back().successStatus = 3;
  // The filled form replaces an older one under its name.
  all.push_back(task("--fill", {"--fill", "form.txt", "filled.txt"}, {{"forms/filled.txt", "forms/filled.kmt"}},
                     {"forms/filled.txt"}, [](const std::string& root, const RunUser& u) {
                       theForm(root, u);
                       formPair(root, "forms/filled", kOldText, u);
                     }));
  all.back().input = "{\"Name:\": \"Ann\", \"City:\": \"Oslo\"}";
  // Two forms from a table: each is written whole or not at all.
  all.push_back(task("--fill --csv", {"--fill", "--csv", "form.txt", "out"},
                     {{"forms/out/a.txt", "forms/out/a.kmt"}, {"forms/out/b.txt", "forms/out/b.kmt"}},
                     {"forms/out/a.txt", "forms/out/b.txt"}, [](const std::string& root, const RunUser& u) {
                       theForm(root, u);
                       folder(root + "/forms/out");
                     }));
  all.back().input = "file,Name:,City:\r\na.txt,Ann,Oslo\r\nb.txt,Bob,Rome\r\n";
  // The same two forms from a workbook (made by --fields --xlsx of them).
  all.push_back(task("--fill --xlsx", {"--fill", "--xlsx", "form.txt", "out"},
                     {{"forms/out/a.txt", "forms/out/a.kmt"}, {"forms/out/b.txt", "forms/out/b.kmt"}},
                     {"forms/out/a.txt", "forms/out/b.txt"}, [](const std::string& root, const RunUser& u) {
                       theForm(root, u);
                       folder(root + "/forms/out");
                     }));
  all.back().input = readFileBytes(FAULT_TABLE_WORKBOOK).value_or("");
  all.push_back(task("--from-text", {"--from-text", "blank.utf8", "blank.txt"}, {{"forms/blank.txt", "forms/blank.kmt"}},
                     {"forms/blank.txt"}, [](const std::string& root, const RunUser&) {
                       writeFileBytes(root + "/forms/blank.utf8", "Имя: ____  Город: ______\nДата: __.__.____\n");
                     }));
  // A dump put back over the form it was made from, the form older than it.
  all.push_back(task("--restore", {"--restore", "KMT1.ABR", "form.txt"}, {{"forms/form.txt", "forms/form.kmt"}},
                     {"forms/form.txt"}, [](const std::string& root, const RunUser& u) {
                       theForm(root, u);
                       const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
                       for (const char* name : {"/forms/form.txt", "/forms/form.kmt"})
                         utimensat(AT_FDCWD, (root + name).c_str(), hourAgo, 0);
                       writeFileBytes(root + "/forms/KMT1.ABR", kOldText);
                       writeFileBytes(root + "/forms/KMT2.ABR", kFormAttributes);
                     }));
  all.push_back(scenario("zorvan IN OUT", Scenario::Kind::mergeSeparate, ownUser(),
                         {kZorvan, "-q", "prog.asm", "out.asm"}, {{"forms/out.asm"}}, {},
                         [](const std::string& root, const RunUser&) {
                           writeFileBytes(root + "/forms/prog.asm", kAssembler);
                           writeFileBytes(root + "/forms/out.asm", "an older output\r\n");
                         }));
  all.push_back(scenario("zorvan IN IN", Scenario::Kind::mergeBackup, ownUser(),
                         {kZorvan, "-q", "prog.asm", "prog.asm"}, {{"forms/prog.asm", "forms/PROG.bak"}}, {},
                         [](const std::string& root, const RunUser&) {
                           writeFileBytes(root + "/forms/prog.asm", kAssembler);
                         }));
  return all;
}

std::vector<Scenario> powerCutScenarios() {
  std::vector<Scenario> all;
  for (const char* name : {"editor save, renamed", "editor save, hard-linked", "editor save, in place", "emergency dump",
                           "zorvan IN IN"})
    all.push_back(scenarioNamed(name));
  // A form of many blocks: each file goes out in several writes, and the rewrite
  // in place copies it in several, any of which a cut may lose.
  Scenario large = editorSave("editor save, hard-linked, large form", "form.txt", ownUser(),
                              [](const std::string& root, const RunUser&) {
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
                              });
  large.units = {{"forms/form.txt", "forms/form.kmt", "forms/link.txt"}};
  all.push_back(large);
  return all;
}

Scenario scenarioNamed(const std::string& name) {
  for (Scenario& s : writingScenarios())
    if (s.name == name) return s;
  throw std::runtime_error("no scenario " + name);
}

RunPlan planIn(const Scenario& scenario, const std::string& root) {
  RunPlan plan;
  plan.command = scenario.command;
  plan.folder = root + "/" + scenario.folder;
  plan.home = root + "/" + scenario.home();
  plan.input = scenario.input;
  plan.user = scenario.user;
  return plan;
}

std::string openAgain(const Scenario& scenario, const std::string& root) {
  std::string said;
  for (const std::string& form : scenario.reopened) {
    const std::size_t slash = form.rfind('/');
    RunPlan plan = planIn(scenario, root);
    plan.folder = root + "/" + form.substr(0, slash);
    plan.command = {kFaultEditor, "open", form.substr(slash + 1)};
    plan.input.clear();
    struct stat st {};
    if (stat(plan.folder.c_str(), &st) != 0) continue;
    const RunResult result = runInjected(plan, root, Injection{}, false);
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

DumpsFound judgeDumps(const TreeImage& before, const TreeImage& after, const TreeImage& now) {
  using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
  std::map<std::string, Pair> pairs;  // by the text file's name
  static const std::regex dump(R"(^(.*)/KMT([12])(-[0-9]+)?\.ABR$)");
  for (const auto& [path, entry] : now) {
    std::smatch m;
    if (!std::regex_match(path, m, dump)) continue;
    Pair& p = pairs[m[1].str() + "/KMT1" + m[3].str() + ".ABR"];
    (m[2].str() == "1" ? p.first : p.second) = entry.bytes;
  }
  const Pair older{before.at("forms/KMT1.ABR").bytes, before.at("forms/KMT2.ABR").bytes};
  const Pair fresh{after.at("forms/KMT1.ABR").bytes, after.at("forms/KMT2.ABR").bytes};
  auto part = [](const std::optional<std::string>& b, const std::optional<std::string>& o,
                 const std::optional<std::string>& f) { return !b ? "missing" : b == o ? "older" : b == f ? "new" : "torn"; };
  DumpsFound found;
  bool olderSeen = false;
  for (const auto& [name, p] : pairs) {
    if (p == older) olderSeen = true;
    else if (p == fresh) found.fresh.push_back(name);
    else if (p.first)
      found.problems += "a dump pair " + name + ": text " + part(p.first, older.first, fresh.first) + ", attributes " +
                        part(p.second, older.second, fresh.second) + "; ";
  }
  if (!olderSeen) found.problems += "the older dump pair is gone; ";
  return found;
}

std::vector<std::string> namesOf(const std::vector<Scenario>& scenarios) {
  std::vector<std::string> names;
  for (const Scenario& s : scenarios) names.push_back(s.name);
  return names;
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
