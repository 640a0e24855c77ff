// Form-file benchmark driver (run by bench/form_bench.sh):
//   form_bench generate TEXT ATTRIBUTES LINES   writes a form of mixed header and column runs
//   form_bench measure TEXT ATTRIBUTES OUTTEXT OUTATTRIBUTES [THREADS]
//       loads the form and saves it, printing the times in seconds, the cells,
//       the store's resident bytes and the peak resident size; THREADS caps the
//       threads of the load (1: one after the other; default: one per core).
//   form_bench floor TEXT
//       prints the store's floor for the text: the bytes of the chunks its lines
//       need, every chunk of a line full but its last.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/platform/console.h"

namespace {

using kelmet::EditorState;

// Enough of a console for loading and saving: only the out-of-memory path uses it.
class BenchConsole : public kelmet::Console {
 public:
  void showFrame(const kelmet::Frame&) override {}
  void setCursorShape(int, int) override {}
  kelmet::ConsoleEvent readEvent() override { return {}; }
  void tone(int, int) override {}
  void writeError(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
  [[noreturn]] void endProgram(int status) override { std::exit(status); }
};

int generate(const char* textName, const char* attributeName, long lines) {
  std::FILE* text = std::fopen(textName, "wb");
  std::FILE* attributes = std::fopen(attributeName, "wb");
  if (text == nullptr || attributes == nullptr) return 1;
  unsigned state = 12345;
  auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  std::string line;
  std::string runs;
  for (long i = 0; i < lines; ++i) {
    line.clear();
    runs.clear();
    // Label, field, label, open field: 5-24, 10-49, 5-19, 24-63 cells (about 101).
    const unsigned lengths[4] = {5 + next(20), 10 + next(40), 5 + next(15), 24 + next(40)};
    const unsigned char attrs[4] = {3, 1, 3, 0};
    for (int r = 0; r < 4; ++r) {
      for (unsigned k = 0; k < lengths[r]; ++k)
        line.push_back(attrs[r] & 2 ? static_cast<char>('A' + next(26)) : (next(4) ? '_' : static_cast<char>(0xA0 + next(16))));
      for (unsigned left = lengths[r]; left > 0;) {
        const unsigned run = left > 63 ? 63 : left;
        runs.push_back(static_cast<char>(run << 2 | attrs[r]));
        left -= run;
      }
    }
    runs.push_back(0);
    if (i + 1 < lines) line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), text);
    std::fwrite(runs.data(), 1, runs.size(), attributes);
  }
  return std::fclose(text) == 0 && std::fclose(attributes) == 0 ? 0 : 1;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long residentBytes() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

bool load(EditorState& state, BenchConsole& console, const char* textName, const char* attributeName) {
  state.session.console = &console;
  state.session.textFileName = textName;
  state.session.attributeFileName = attributeName;
  state.session.memoryReserve.reset(new char[kelmet::kMemoryReserveBytes]);
  kelmet::FormOpening form = kelmet::openForm(state.session.textFileName, state.session.attributeFileName);
  if (!form || form.isNew) return false;
  kelmet::createStore(state);
  return kelmet::loadForm(state, form);
}

// One load and one save in a fresh process, as the editor does them (the script
// runs it several times and keeps the best times).
int measure(const char* textName, const char* attributeName, const char* outText, const char* outAttributes,
            int threads) {
  BenchConsole console;
  auto* state = new EditorState;
  state->session.testHooks.loadThreads = threads;
  const long before = residentBytes();
  auto start = std::chrono::steady_clock::now();
  if (!load(*state, console, textName, attributeName)) return 1;
  const double loaded = seconds(start);
  const long storeBytes = residentBytes() - before;
  const long cells = static_cast<long>(static_cast<std::uint32_t>(state->document.charCount)) - 2L * (state->document.lineCount - 1);
  state->document.modified = true;
  start = std::chrono::steady_clock::now();
  if (!kelmet::saveForm(*state, outText, outAttributes)) {
    std::fprintf(stderr, "save failed\n");
    return 1;
  }
  const double saved = seconds(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("load %.3f\nsave %.3f\ncells %ld\nstore_bytes %ld\npeak_rss %ld\n", loaded, saved, cells, storeBytes,
              usage.ru_maxrss * 1024L);
  std::fflush(stdout);
  _exit(0);  // the editor never frees its store either
}

// The chunks a line of `cells` cells needs (an empty line one), in bytes.
long long chunkBytes(long long cells) {
  const long long chunks = cells == 0 ? 1 : (cells + kelmet::kChunkCapacity - 1) / kelmet::kChunkCapacity;
  return chunks * static_cast<long long>(sizeof(kelmet::LineChunk));
}

// Lines end only at CR LF, as loading reads them.
int floor(const char* textName) {
  std::FILE* text = std::fopen(textName, "rb");
  if (text == nullptr) return 1;
  long long bytes = 0;
  long long cells = 0;
  bool cr = false;
  static unsigned char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, text)) > 0;) {
    for (std::size_t i = 0; i < n; ++i) {
      ++cells;
      if (cr && block[i] == 0x0A) {
        bytes += chunkBytes(cells - 2);
        cells = 0;
      }
      cr = block[i] == 0x0D;
    }
  }
  bytes += chunkBytes(cells);
  std::fclose(text);
  std::printf("floor_bytes %lld\n", bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 5) return generate(argv[2], argv[3], std::atol(argv[4]));
  if (mode == "floor" && argc == 3) return floor(argv[2]);
  if (mode == "measure" && (argc == 6 || argc == 7))
    return measure(argv[2], argv[3], argv[4], argv[5], argc == 7 ? std::atoi(argv[6]) : 0);
  std::fprintf(stderr, "usage: form_bench generate TEXT ATTRS LINES | measure TEXT ATTRS OUTTEXT OUTATTRS [THREADS] | floor TEXT\n");
  return 2;
}
