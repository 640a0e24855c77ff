// kelmet beside vim on the same kind of pseudo-terminal of 80x25, one after the
// other in alternating rounds: the time from the start to the first frame with
// the form, and on to the program's end after it was told to quit as soon as
// that frame was there, with the peak resident size it had reached by then.
//
//   vim_bench <kelmet|-> <vim|-> <folder> <form> <rounds> <xterm|silent> <text>
// "-" leaves that program out; <text> is the start of the form's first line as
// kelmet draws it (in UTF-8), by which its first frame with the form is known
// (vim's by the cursor it shows again once it has drawn the screen). xterm: the
// terminal answers the device attributes
// and the cursor style question as xterm does (and not the kitty keyboard
// protocol's); silent: it answers nothing. Prints one line per run:
//   <program> <round> <seconds to the first frame> <seconds to the end> <peak resident bytes>
//
// kelmet runs with ESCDELAY=0, so that the lone Esc that ends it is not held
// back by the wait for the rest of a key; vim ends through ":qa!" and Enter.
// vim runs as `vim -u NONE -i NONE --cmd "set encoding=latin1"`, which keeps
// every byte of a code page 866 form as it is.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;
  // Seen in the output: the first frame with the form is on the screen.
  std::string frameMarker;
  std::string quitKeys;
};

// The questions a terminal like xterm answers, and its answers.
struct Answer {
  std::string_view question;
  std::string_view answer;
};
constexpr Answer kXtermAnswers[] = {
    {"\x1b[c", "\x1b[?64;1;2;6;9;15;18;21;22c"},             // primary device attributes
    {"\x1b[0c", "\x1b[?64;1;2;6;9;15;18;21;22c"},
    {"\x1b[>c", "\x1b[>41;390;0c"},                          // secondary device attributes
    {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},                // cursor style: steady block
    {"\x1b[6n", "\x1b[1;1R"},                                // cursor position
};

long peakResident(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::FILE* status = std::fopen(path.c_str(), "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(status);
  return kib < 0 ? -1 : kib * 1024;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Run {
  double frame = -1;
  double end = -1;
  long resident = -1;
};

Run runOnce(const Program& program, const std::string& folder, bool answer) {
  Run run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    for (const auto& [name, value] : program.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string seen;
  std::size_t answeredUpTo = 0;
  int status = 0;
  bool ended = false;
  char buffer[65536];
  while (!ended) {
    pollfd p{master, POLLIN, 0};
    const int r = poll(&p, 1, 20);
    if (r > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0) {
        waitpid(pid, &status, 0);
        ended = true;
      }
    }
    if (answer) {
      // Every question answered once, in the order the program asked them.
      for (;;) {
        std::size_t first = std::string::npos;
        const Answer* which = nullptr;
        for (const Answer& a : kXtermAnswers) {
          const std::size_t at = seen.find(a.question, answeredUpTo);
          if (at != std::string::npos && at < first) {
            first = at;
            which = &a;
          }
        }
        if (which == nullptr) break;
        answeredUpTo = first + which->question.size();
        (void)!write(master, which->answer.data(), which->answer.size());
      }
    }
    if (run.frame < 0 && seen.find(program.frameMarker) != std::string::npos) {
      // The rest of the frame's bytes, as far as they are there already.
      for (pollfd q{master, POLLIN, 0}; poll(&q, 1, 0) > 0 && (q.revents & POLLIN);) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
      }
      run.frame = since(start);
      run.resident = peakResident(pid);
      (void)!write(master, program.quitKeys.data(), program.quitKeys.size());
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    if (!ended && since(start) > 120) {
      std::fprintf(stderr, "%s took longer than two minutes\n", program.name.c_str());
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ended = true;
    }
  }
  run.end = since(start);
  close(master);
  if (!WIFEXITED(status)) std::fprintf(stderr, "%s did not end normally\n", program.name.c_str());
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: vim_bench <kelmet|-> <vim|-> <folder> <form> <rounds> <xterm|silent> <text>\n");
    return 2;
  }
  const std::string kelmet = argv[1];
  const std::string vim = argv[2];
  const std::string folder = argv[3];
  const std::string form = argv[4];
  const int rounds = std::atoi(argv[5]);
  const bool answer = std::string_view(argv[6]) == "xterm";
  const std::string firstText = argv[7];

  std::vector<Program> programs;
  if (kelmet != "-")
    programs.push_back({"kelmet", {kelmet, form}, {{"ESCDELAY", "0"}}, firstText, "\x1b"});
  if (vim != "-")
    programs.push_back({"vim", {vim, "-u", "NONE", "-i", "NONE", "--cmd", "set encoding=latin1", form}, {},
                        "\x1b[?25h", ":qa!\r"});
  for (int round = 0; round < rounds; ++round) {
    // Alternating: which program goes first changes from round to round.
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const Program& program = programs[(i + static_cast<std::size_t>(round)) % programs.size()];
      const Run run = runOnce(program, folder, answer);
      std::printf("%s %d %.4f %.4f %ld\n", program.name.c_str(), round, run.frame, run.end, run.resident);
      std::fflush(stdout);
    }
  }
  return 0;
}
