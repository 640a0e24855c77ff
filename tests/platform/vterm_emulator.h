// A terminal emulator in the test process (libvterm): the terminal backend's bytes
// go in; cells with their glyphs and colours, the cursor, its shape and the bell
// come out.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

namespace kelmet::testing {

class Emulator {
 public:
  explicit Emulator(int rows = 25, int columns = 80) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &Emulator::onProperty;
    callbacks_.bell = &Emulator::onBell;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // 1-based column and row, as the editor counts them.
  VTermScreenCell cell(int column, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  char32_t glyph(int column, int row) const { return cell(column, row).chars[0]; }
  // The palette index of a colour, -1 for the terminal's default, -2 for RGB.
  static int index(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;
  }
  // The mouse as the emulator reports it to the program (in the encoding the
  // program asked for): 1-based cell, button 1 left, 4/5 the wheel.
  void mouseMove(int column, int row) { vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE); }
  void mouseButton(int button, bool pressed) { vterm_mouse_button(vt_, button, pressed, VTERM_MOD_NONE); }
  // The bytes the emulator sends to the program.
  std::string sent() {
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }
  int cursorColumn() const { return cursor().col + 1; }
  int cursorRow() const { return cursor().row + 1; }

  int bells = 0;
  int cursorShape = 0;
  bool cursorBlinks = true;
  bool cursorVisible = true;

 private:
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  static int onProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlinks = value->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

}  // namespace kelmet::testing
