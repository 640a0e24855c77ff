// Whether the editor asks the terminal for mouse reports: everywhere but under
// GNU screen, which holds a lone Esc back until the next key while an
// application has mouse reporting on, so that Esc (leaving, closing a prompt or
// the help) would seem dead there.
#pragma once

#include <string_view>

namespace kelmet {

// The environment that tells the terminal apart: GNU screen sets STY in its
// windows (and TERM to screen...), tmux sets TMUX in its panes (and may set TERM
// to screen... too). An unset variable is empty.
struct TerminalEnvironment {
  std::string_view sty;
  std::string_view term;
  std::string_view tmux;
};

// Off under GNU screen: STY set, or TERM starting with "screen" outside tmux.
bool mouseReportingSuits(const TerminalEnvironment& environment);

// The same decision for this process's environment.
bool mouseReportingFromEnvironment();

}  // namespace kelmet
