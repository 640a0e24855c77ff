// The key help table. A new key gets its row here, in its group, beside its entry
// in the key map; the help screen shows the rows as they stand.
#include "kelmet/shell/key_help.h"

namespace kelmet {

namespace {

using namespace keys;

// The rows of one group must stay adjacent: the help screen starts a heading whenever the group
// differs from the row before, so a stray row would repeat one. The keys array holds eight codes,
// and the Shift row fills it, leaving no room for an end mark; a reader has to stop at the array's
// size as well. Where the last field is left out it is null, and the help screen shows the names
// instead. Names are padded to 24 cells there: "Left, Right, Up, Down" has 21 characters and gets
// three blanks, while a longer name pushes its text to the right.
constexpr KeyHelp kKeyHelp[] = {
    {KeyGroup::motion, "Left, Right, Up, Down", {kLeft, kRight, kUp, kDown},
     "на клетку, на строку (при заполнении - только по графам)"},
    {KeyGroup::motion, "Home, End", {kHome, kEnd}, "в начало, в конец строки"},
    {KeyGroup::motion, "PgUp, PgDn", {kPgUp, kPgDn}, "на окно вверх, вниз"},
    {KeyGroup::motion, "Ctrl+Home, Ctrl+End", {kCtrlHome, kCtrlEnd}, "первая, последняя строка с графой"},
    {KeyGroup::motion, "Ctrl+PgUp, Ctrl+PgDn", {kCtrlPgUp, kCtrlPgDn}, "верхняя, нижняя строка окна"},
    {KeyGroup::motion, "Mouse", {kMouse},
     "щелчок - курсор в клетку; протяжка - выделить; колесо - прокрутка на 3 строки", "Мышь"},
    {KeyGroup::motion, "Tab, Shift+Tab", {kTab, kShiftTab}, "начало следующей, конец предыдущей закрытой графы"},
    {KeyGroup::modes, "Enter", {kEnter}, "заполнение: графа следующей строки; разметка: разрезать строку"},
    {KeyGroup::modes, "F6", {kF6}, "режим заполнения / режим разметки"},
    {KeyGroup::modes, "Ins", {kIns}, "вставка (курсор-черта) / замена (курсор-блок)"},
    {KeyGroup::editing, "Backspace, Del", {kBackspace, kDel}, "удалить слева, под курсором (строк не соединяет)"},
    {KeyGroup::editing, "Ctrl+Y", {kCtrlY}, "разметка: удалить строку"},
    {KeyGroup::editing, "F5", {kF5}, "ввести символ с кодом 0"},
    {KeyGroup::selection, "Shift+Left, Shift+Right, Shift+Up, Shift+Down, Shift+Home, Shift+End, Shift+PgUp, Shift+PgDn",
     {kShiftLeft, kShiftRight, kShiftUp, kShiftDown, kShiftHome, kShiftEnd, kShiftPgUp, kShiftPgDn},
     "выделить", "Shift+стрелки, Home, End, PgUp, PgDn"},
    {KeyGroup::selection, "Shift+Del, Ctrl+Ins", {kShiftDel, kCtrlIns}, "вырезать, копировать выделенное в буфер"},
    {KeyGroup::selection, "Shift+Ins, Ctrl+Del", {kShiftIns, kCtrlDel}, "вставить из буфера, удалить выделенное"},
    {KeyGroup::marking, "F7, F8", {kF7, kF8}, "разметка: выделенное - заголовок, графа"},
    {KeyGroup::search, "F3", {kF3},
     "поиск: F3, Enter - найти; Down, Up - поле замены; F4 - заменить все; Esc"},
    {KeyGroup::undo, "Alt+Backspace, F4", {kAltBackspace, kF4}, "отменить изменение, вернуть отменённое"},
    {KeyGroup::files, "F1", {kF1}, "эта справка"},
    {KeyGroup::files, "F2", {kF2}, "записать бланк (Ctrl+S - не запись, а символ ‼)"},
    {KeyGroup::files, "Esc", {kEsc}, "выход; после изменений F2 - с записью, F9 - без записи"},
    {KeyGroup::files, "Ctrl+C", {}, "выйти сразу (изменения - в KMT1.ABR, KMT2.ABR)"},
};

}  // namespace

// The span refers to the constant table itself, so nothing is copied and it stays valid for the
// whole run. Its length follows the array when a row is added.
std::span<const KeyHelp> keyHelp() { return kKeyHelp; }

// The results are string literals in UTF-8, which the caller neither frees nor changes; the help
// screen converts them to code page 866 before drawing.
const char* keyGroupTitle(KeyGroup group) {
  // Without a default label, a compiler that checks switches over enums can report a group added
  // without a heading.
  switch (group) {
    case KeyGroup::motion: return "Движение";
    case KeyGroup::modes: return "Режимы";
    case KeyGroup::editing: return "Правка";
    case KeyGroup::selection: return "Выделение и буфер";
    case KeyGroup::marking: return "Разметка";
    case KeyGroup::search: return "Поиск и замена";
    case KeyGroup::undo: return "Отмена";
    case KeyGroup::files: return "Файлы и выход";
  }
  // Reached only by a value outside the enumerators, so the caller still gets a string rather than
  // null.
  return "";
}

}  // namespace kelmet
