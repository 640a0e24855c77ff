// The editor's own screen texts, as code page 866 bytes (the search prompt's
// starting text lives with the prompt's store in the document).
#pragma once

#include "kelmet/document/prompt_text.h"

namespace kelmet::texts {

// "Esc-Выход             F3-Поиск  F5-Ввод нуля  F6-Режим"
inline constexpr char kKeyHints[] =
    "Esc-\x82\xeb\xe5\xae\xa4             F3-\x8f\xae\xa8\xe1\xaa  F5-\x82\xa2\xae\xa4 \xad\xe3\xab\xef  F6-\x90\xa5\xa6\xa8\xac";
// "F2-Запись"
inline constexpr char kModifiedMarker[] = "F2-\x87\xa0\xaf\xa8\xe1\xec";
// "F2-С записью   F9-Без записи "
inline constexpr char kExitPrompt[] = "F2-\x91 \xa7\xa0\xaf\xa8\xe1\xec\xee   F9-\x81\xa5\xa7 \xa7\xa0\xaf\xa8\xe1\xa8 ";
// "F7-Заголовок  F8-Графа"
inline constexpr char kLayoutHint[] = "F7-\x87\xa0\xa3\xae\xab\xae\xa2\xae\xaa  F8-\x83\xe0\xa0\xe4\xa0";
// "НЕТ ПАМЯТИ "
inline constexpr char kOutOfMemory[] = "\x8d\x85\x92 \x8f\x80\x8c\x9f\x92\x88 ";
// "KELMET - редактор бланков": the title banner of the start-up screen.
inline constexpr char kBanner[] = "KELMET - \xe0\xa5\xa4\xa0\xaa\xe2\xae\xe0 \xa1\xab\xa0\xad\xaa\xae\xa2";
inline constexpr char kUsage[] = "Usage: KELMET <file_name>";
inline constexpr char kAbnormalEnd[] = "Abnormal program termination\r\n";

}  // namespace kelmet::texts
