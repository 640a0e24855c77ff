// Every crash state after a power cut: one run of a writing path is recorded
// (every file-system call, with the bytes written), and for a cut after each
// prefix of its calls every state the disk may hold is built (each change that
// no flush had made certain kept or lost on its own); then the next start opens
// the form (finishing an interrupted save from its journal) and the files must
// be the old pair or the new one: never a mix, a torn file or a lost name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "kelmet/document/editor_state.h"
#include "kelmet/shell/editor.h"
#include "tests/fault/crash_states.h"
#include "tests/fault/fault_runs.h"
#include "tests/fault/fault_scenarios.h"
#include "tests/support/scripted_console.h"

namespace kelmet::faults {
namespace {

// Up to this many choices of kept, lost and half-written changes at a cut, every
// one is built; more get the model's systematic subset.
constexpr std::uint64_t kMostChoices = 1 << 14;

// The next start, as the run's user in a child: the editor's start-up, with its
// recovery of an interrupted save, then the load of the form. What it said on
// its error stream; "refused: ..." when the form did not open.
std::string startAgain(const Scenario& scenario, const std::string& root, const std::string& form) {
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const RunUser& user = scenario.user;
    if (user.switched && (setgid(user.gid) != 0 || setuid(user.uid) != 0)) _exit(125);
    const std::string home = root + "/" + scenario.home();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    const std::size_t slash = form.rfind('/');
    if (chdir((root + "/" + form.substr(0, slash)).c_str()) != 0) _exit(125);
    testing::ScriptedConsole console;
    EditorState state;
    state.session.console = &console;
    std::string said;
    try {
      runKelmet(state, form.substr(slash + 1));
    } catch (const testing::ProgramEnded& ended) {
      said = "refused (" + std::to_string(ended.status) + "): ";
    } catch (const testing::ScriptExhausted&) {
    }
    said += console.errors;
    (void)!write(channel[1], said.data(), said.size());
    _exit(0);
  }
  close(channel[1]);
  std::string said;
  char block[4096];
  for (ssize_t n; (n = read(channel[0], block, sizeof block)) > 0;) said.append(block, static_cast<std::size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    said += "[the next start did not end normally: " + std::to_string(status) + "]";
  return said;
}

// What is wrong with the tree once the next start is done; empty when nothing is.
std::string checkState(const Scenario& scenario, const TreeImage& before, const TreeImage& after,
                       const TreeImage& now, const std::string& startSaid) {
  std::string problems;
  if (startSaid.find("refused") != std::string::npos || startSaid.find("[the next") != std::string::npos ||
      startSaid.find("could not be completed") != std::string::npos)
    problems += "the next start: " + startSaid + "; ";
  std::set<std::string> outputs;
  for (const auto& unit : scenario.units) {
    outputs.insert(unit.begin(), unit.end());
    const UnitState state = unitIn(now, unit);
    const UnitState old = unitIn(before, unit);
    const UnitState fresh = unitIn(after, unit);
    if (scenario.kind == Scenario::Kind::mergeBackup) {
      // The input as it was (its backup made or not yet), or the merged text with
      // the backup beside it.
      const bool ok = state == old || state == fresh || (state[0] == old[0] && state[1] == old[0]);
      if (!ok) problems += unit[0] + " and its backup are neither the old files nor the new ones; ";
    } else if (state != old && state != fresh) {
      std::string which;
      for (std::size_t i = 0; i < unit.size(); ++i)
        which += " " + unit[i] + (state[i] == old[i] ? " old" : state[i] == fresh[i] ? " new" : !state[i] ? " missing" : " torn");
      problems += "a mix:" + which + "; ";
    }
  }
  // The older dump pair whole under one pair of names; the new pair whole or not there.
  if (scenario.kind == Scenario::Kind::dump) problems += judgeDumps(before, after, now).problems;
  for (const auto& [path, entry] : before) {
    if (outputs.count(path) != 0 || (scenario.kind == Scenario::Kind::dump && isDumpName(path))) continue;
    const auto found = now.find(path);
    if (found == now.end()) problems += "lost: " + path + "; ";
    else if (found->second.type != entry.type || found->second.bytes != entry.bytes) problems += "changed: " + path + "; ";
  }
  for (const auto& [path, entry] : now) {
    if (before.count(path) != 0 || outputs.count(path) != 0) continue;
    if (scenario.kind == Scenario::Kind::dump && (isDumpName(path) || isDumpRecord(path))) continue;
    if (entry.type == 'd' && std::string("home/.local/state/kelmet").rfind(path, 0) == 0) continue;
    // zorvan has no next start: its hidden temporary may stay after a cut.
    if (scenario.kind != Scenario::Kind::formSave && isProgramScratchName(path)) continue;
    static const std::regex tag(R"(kelmet-[0-9a-f]+-[0-9]+-[0-9]+-[0-9a-f]+)");
    problems += "left behind: " + std::regex_replace(path, tag, "kelmet-TAG") + "; ";
  }
  return problems;
}

class PowerCut : public ::testing::TestWithParam<std::string> {};

TEST_P(PowerCut, EveryCrashStateIsTheOldFilesOrTheNewOnes) {
  if (const auto why = injectorUnavailable()) GTEST_SKIP() << *why;
  Scenario scenario;
  for (const Scenario& s : powerCutScenarios())
    if (s.name == GetParam()) scenario = s;
  ScratchTree tree;
  scenario.build(tree.root());
  const TreeImage before = imageOf(tree.root());
  const RunResult run = runInjected(planIn(scenario, tree.root()), tree.root(), Injection{}, true, true);
  if (run.status != scenario.successStatus && scenario.user.switched)
    GTEST_SKIP() << "the unprivileged user cannot run the built programs here: " << run.out << run.err;
  ASSERT_EQ(run.status, scenario.successStatus) << run.out << run.err;
  const TreeImage after = imageOf(tree.root());

  const CrashModel model(tree.root(), before, run.calls, scenario.user.switched ? scenario.user.gid : getgid());
  std::size_t states = 0;
  std::size_t unsafe = 0;
  std::map<std::string, std::size_t> kinds;
  std::size_t sampledCuts = 0;
  const std::size_t choices = model.forEachCrashState(kMostChoices, sampledCuts, [&](const DiskState& state) {
    ++states;
    model.build(state);
    std::string said;
    for (const std::string& form : scenario.reopened)
      if (scenario.kind == Scenario::Kind::formSave) said += startAgain(scenario, tree.root(), form);
    const std::string problems = checkState(scenario, before, after, imageOf(tree.root()), said);
    if (problems.empty()) return;
    ++unsafe;
    if (++kinds[problems] == 1) {
      ADD_FAILURE() << "crash state " << states << " (" << state.how << "): " << problems << "[" << said << "]";
    }
  });
  std::printf("%s: %zu changes recorded, %zu crash states (%zu cut and choice pairs, %s), %zu unsafe\n",
              scenario.name.c_str(), model.changes().size(), states, choices,
              sampledCuts == 0 ? "every choice at every cut" : (std::to_string(sampledCuts) + " cuts sampled").c_str(),
              unsafe);
}

INSTANTIATE_TEST_SUITE_P(Paths, PowerCut, ::testing::ValuesIn(namesOf(powerCutScenarios())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return testNameOf(info.param); });

}  // namespace
}  // namespace kelmet::faults
