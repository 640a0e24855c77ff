// Every file-system call of a run fails once: for each program path that writes
// files, the untouched run is counted, and then its N-th call (N = 1, 2, ... up to
// the last) is made to fail with EIO, ENOSPC, EDQUOT and EROFS in turn, and a
// call that writes is also made to write only half of its bytes. After each run
// the outputs are the old files or the new ones, or what the next start
// finishes into one of them; nothing else in the tree changed; and the run said
// it failed, naming the error, exactly when it did not fully succeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "tests/fault/fault_runs.h"
#include "tests/fault/fault_scenarios.h"

namespace kelmet::faults {
namespace {

// The name of a path as a report shows it: relative to the tree, a temporary's
// or journal's tag left out.
std::string shown(const std::string& path, const std::string& root) {
  std::string p = path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : path;
  static const std::regex tag(R"(kelmet-[0-9a-f]+-[0-9]+-[0-9]+-[0-9a-f]+)");
  return std::regex_replace(p, tag, "kelmet-TAG");
}

std::string describeCall(const Call& call, const std::string& root) {
  std::string text = call.name + "(";
  const std::string first = call.field("p1") ? call.path("p1") : call.path("f1");
  text += shown(first, root);
  if (call.field("p2")) text += ", " + shown(call.path("p2"), root);
  return text + ")";
}

bool saidSuccess(const Scenario& scenario, const RunResult& run) {
  if (scenario.kind == Scenario::Kind::dump) return run.out.find("was written to") != std::string::npos;
  if (run.status != scenario.successStatus) return false;
  return scenario.command.front() != kFaultEditor || run.out.rfind("saved\n", 0) == 0;
}

// Whether the run's words name the error.
bool namesError(const RunResult& run, int error) {
  const std::string said = run.out + run.err;
  return said.find(std::strerror(error)) != std::string::npos ||
         said.find(": " + errorName(error) + ":") != std::string::npos;
}

// The folder a dump message names ("... was written to F/KMT1.ABR and ...").
std::string dumpFolder(const std::string& message, const std::string& root) {
  const std::size_t at = message.find("was written to ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + std::strlen("was written to ");
  const std::size_t end = message.find("/KMT1.ABR", start);
  if (end == std::string::npos) return {};
  const std::string folder = message.substr(start, end - start);
  return folder.rfind(root + "/", 0) == 0 ? folder.substr(root.size() + 1) : folder;
}

// What the untouched run showed: the tree before it and once the next start
// had run after it.
struct Expected {
  TreeImage before;
  TreeImage after;
};

// The dumps after a run that said where it wrote (or that it wrote nowhere).
std::string checkDumps(const TreeImage& before, const Expected& expected, const TreeImage& settled,
                       bool success, const std::string& namedFolder) {
  const DumpsFound found = judgeDumps(before, expected.after, settled);
  std::string problems = found.problems;
  // A folder whose flush failed is given up for the next one: the pair may then
  // be in both, the message naming the one that was flushed.
  const bool named = std::find(found.fresh.begin(), found.fresh.end(), namedFolder + "/KMT1.ABR") != found.fresh.end();
  if (success && !named) problems += "the message names " + namedFolder + "/KMT1.ABR, which is not the new dump; ";
  if (!success && !found.fresh.empty()) problems += "said not written, but the new dump is there; ";
  return problems;
}

// Everything wrong with one run's outcome; empty when nothing is.
std::string checkRun(const Scenario& scenario, const std::string& root, const Expected& expected,
                     const TreeImage& before, const RunResult& run, const Injection& injection,
                     const Call* injected) {
  std::string problems;
  const TreeImage left = imageOf(root);
  const bool success = saidSuccess(scenario, run);
  const bool editorLike = scenario.kind == Scenario::Kind::formSave || scenario.kind == Scenario::Kind::dump;

  if (success) {
    for (const auto& unit : scenario.units)
      if (unitIn(left, unit) != unitIn(expected.after, unit)) problems += "said success, but " + unit[0] + " is not the new file; ";
  } else if (injection.kind == Injection::Kind::shortWrite) {
    problems += "a short write failed the run; ";
  } else if (!namesError(run, injection.error)) {
    problems += "the failure does not name " + errorName(injection.error) + "; ";
  }

  const std::string reopened = editorLike ? openAgain(scenario, root) : std::string();
  if (!reopened.empty()) problems += "the next start: " + reopened + "; ";
  const TreeImage settled = imageOf(root);

  bool allNew = true;
  for (const auto& unit : scenario.units) {
    const UnitState now = unitIn(editorLike ? settled : left, unit);
    const bool isOld = now == unitIn(before, unit);
    const bool isNew = now == unitIn(expected.after, unit);
    allNew = allNew && unitIn(left, unit) == unitIn(expected.after, unit) && unitIn(left, unit) != unitIn(before, unit);
    if (!isOld && !isNew) problems += unit[0] + " and its unit are neither the old files nor the new ones; ";
    if (!editorLike && !success && !isOld) problems += "said failed, but " + unit[0] + " is not the old file; ";
  }
  // A run that says it failed has not finished, unless it is the flush that failed
  // (then the new files may be in place but not yet safe on the disk) .
  const bool flushFailed = injected != nullptr && (injected->name == "fsync" || injected->name == "fdatasync");
  bool scratchLeft = false;
  for (const auto& [path, entry] : left) scratchLeft = scratchLeft || isProgramScratchName(path);
  if (!success && allNew && !flushFailed && !scratchLeft && !scenario.units.empty() &&
      scenario.kind != Scenario::Kind::dump)
    problems += "said failed, but the new files are in place; ";

  if (scenario.kind == Scenario::Kind::dump)
    problems += checkDumps(before, expected, settled, success, dumpFolder(run.out, root));

  // Nothing else changed, nothing is left behind.
  std::set<std::string> outputs;
  for (const auto& unit : scenario.units) outputs.insert(unit.begin(), unit.end());
  for (const auto& [path, entry] : before) {
    if (outputs.count(path) != 0 || (scenario.kind == Scenario::Kind::dump && isDumpName(path))) continue;
    const auto found = settled.find(path);
    if (found == settled.end()) problems += path + " is gone; ";
    else if (!(found->second == entry)) problems += path + " was changed; ";
  }
  const std::string removalFailed =
      injected != nullptr && (injected->name == "unlink" || injected->name == "unlinkat") ? injected->path("p1") : "";
  for (const auto& [path, entry] : settled) {
    if (before.count(path) != 0 || outputs.count(path) != 0) continue;
    if (scenario.kind == Scenario::Kind::dump && (isDumpName(path) || isDumpRecord(path))) continue;
    if (entry.type == 'd' && std::string("home/.local/state/kelmet").rfind(path, 0) == 0) continue;  // the state folder
    if (isProgramScratchName(path) && root + "/" + path == removalFailed) continue;
    problems += "left behind: " + shown(path, root) + "; ";
  }
  return problems;
}

struct Case {
  Injection injection;
  std::string label;
  std::string problems;
};

unsigned workers() { return std::max(2u, std::thread::hardware_concurrency() / 2); }

class EveryCallFails : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryCallFails, LeavesTheOldFilesOrTheNewOnesAndSaysWhich) {
  if (const auto why = injectorUnavailable()) GTEST_SKIP() << *why;
  const Scenario scenario = scenarioNamed(GetParam());

  // The untouched run: the calls to fail in turn, and the new files.
  Expected expected;
  std::vector<Call> calls;
  {
    ScratchTree tree;
    scenario.build(tree.root());
    expected.before = imageOf(tree.root());
    const RunResult run = runInjected(planIn(scenario, tree.root()), tree.root(), Injection{}, true);
    if (!saidSuccess(scenario, run) && scenario.user.switched)
      GTEST_SKIP() << "the unprivileged user cannot run the built programs here: " << run.out << run.err;
    ASSERT_TRUE(saidSuccess(scenario, run)) << "status " << run.status << "\n" << run.out << run.err;
    const std::string reopened = openAgain(scenario, tree.root());
    ASSERT_EQ(reopened, "");
    expected.after = imageOf(tree.root());
    calls = run.calls;
  }
  ASSERT_FALSE(calls.empty());

  std::vector<Case> cases;
  for (const Call& call : calls) {
    for (const int error : kInjectedErrors)
      cases.push_back({{Injection::Kind::error, call.index, error}, errorName(error), ""});
    if (call.isWrite() && call.result >= 2)
      cases.push_back({{Injection::Kind::shortWrite, call.index, 0}, "short write", ""});
  }
  runInParallel(cases.size(), workers(), [&](std::size_t i) {
    Case& c = cases[i];
    ScratchTree tree;
    scenario.build(tree.root());
    const TreeImage before = imageOf(tree.root());
    const RunResult run = runInjected(planIn(scenario, tree.root()), tree.root(), c.injection, true);
    const Call* injected = nullptr;
    for (const Call& call : run.calls)
      if (call.field("inj") != nullptr) injected = &call;
    const Call& planned = calls[static_cast<std::size_t>(c.injection.at - 1)];
    c.label = "call " + std::to_string(c.injection.at) + " " + describeCall(planned, tree.root()) + ", " + c.label;
    if (injected == nullptr || injected->name != planned.name) {
      c.problems = "the run did not make the same calls as the untouched one (call " +
                   std::to_string(c.injection.at) + " is " + (injected ? injected->name : "missing") + "); ";
    }
    c.problems += checkRun(scenario, tree.root(), expected, before, run, c.injection, injected);
    if (!c.problems.empty()) c.problems += "[said: " + run.out + run.err + "]";
  });

  std::size_t failed = 0;
  for (const Case& c : cases) {
    if (c.problems.empty()) continue;
    ++failed;
    ADD_FAILURE() << c.label << ": " << c.problems;
  }
  std::size_t shortWrites = 0;
  for (const Case& c : cases) shortWrites += c.injection.kind == Injection::Kind::shortWrite;
  std::printf("%s: %zu calls, %zu runs (%zu x 4 errors + %zu short writes), %zu with a fault\n",
              scenario.name.c_str(), calls.size(), cases.size(), calls.size(), shortWrites, failed);
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryCallFails, ::testing::ValuesIn(namesOf(writingScenarios())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return testNameOf(info.param); });

}  // namespace
}  // namespace kelmet::faults
