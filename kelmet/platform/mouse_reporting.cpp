// The decision whether to turn on mouse reporting, from the variables that tell
// GNU screen and tmux apart.
#include "kelmet/platform/mouse_reporting.h"

#include <cstdlib>

namespace kelmet {

namespace {

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

bool mouseReportingSuits(const TerminalEnvironment& environment) {
  if (!environment.sty.empty()) return false;
  return !(environment.term.starts_with("screen") && environment.tmux.empty());
}

bool mouseReportingFromEnvironment() {
  return mouseReportingSuits({variable("STY"), variable("TERM"), variable("TMUX")});
}

}  // namespace kelmet
