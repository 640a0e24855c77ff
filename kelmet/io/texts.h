// The editor's own screen texts, as code page 866 bytes (the search prompt's
// starting text lives with the prompt's store in the document, the abnormal
// end's line with the emergency ends).
#pragma once

#include "kelmet/document/emergency_exits.h"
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
// The box over a form whose files another program changed since they were read
// or written: "Файл изменён другой программой" / "F2-Записать  другая-Не писать".
inline constexpr char kChangedOnDisk[] = "\x94\xa0\xa9\xab \xa8\xa7\xac\xa5\xad\xf1\xad \xa4\xe0\xe3\xa3\xae\xa9 \xaf\xe0\xae\xa3\xe0\xa0\xac\xac\xae\xa9";
inline constexpr char kChangedChoice[] = "F2-\x87\xa0\xaf\xa8\xe1\xa0\xe2\xec  \xa4\xe0\xe3\xa3\xa0\xef-\x8d\xa5 \xaf\xa8\xe1\xa0\xe2\xec";
// Why a save failed, on the info line until the next key: "Нет прав на запись",
// "Файл уже существует", "Нет места на диске", "Бланк слишком велик", "Ошибка записи".
inline constexpr char kNoPermission[] = "\x8d\xa5\xe2 \xaf\xe0\xa0\xa2 \xad\xa0 \xa7\xa0\xaf\xa8\xe1\xec";
inline constexpr char kFileAppeared[] = "\x94\xa0\xa9\xab \xe3\xa6\xa5 \xe1\xe3\xe9\xa5\xe1\xe2\xa2\xe3\xa5\xe2";
inline constexpr char kNoSpace[] = "\x8d\xa5\xe2 \xac\xa5\xe1\xe2\xa0 \xad\xa0 \xa4\xa8\xe1\xaa\xa5";
inline constexpr char kTooLarge[] = "\x81\xab\xa0\xad\xaa \xe1\xab\xa8\xe8\xaa\xae\xac \xa2\xa5\xab\xa8\xaa";
inline constexpr char kSaveFailed[] = "\x8e\xe8\xa8\xa1\xaa\xa0 \xa7\xa0\xaf\xa8\xe1\xa8";
// On the info line at start when the start finished a save a crash interrupted:
// "Прерванная запись завершена".
inline constexpr char kSaveCompleted[] = "\x8f\xe0\xa5\xe0\xa2\xa0\xad\xad\xa0\xef \xa7\xa0\xaf\xa8\xe1\xec \xa7\xa0\xa2\xa5\xe0\xe8\xa5\xad\xa0";
// On the info line at start until the first key: the user may not write the
// form's files, "Только чтение"; the text looks like UTF-8 rather than code page
// 866, "Похоже на UTF-8: kelmet --from-text".
inline constexpr char kReadOnly[] = "\x92\xae\xab\xec\xaa\xae \xe7\xe2\xa5\xad\xa8\xa5";
// On the info line at start until the first key, where no other notice stands:
// "F1 - помощь".
inline constexpr char kHelpHint[] = "F1 - \xaf\xae\xac\xae\xe9\xec";
inline constexpr char kLooksLikeUtf8[] = "\x8f\xae\xe5\xae\xa6\xa5 \xad\xa0 UTF-8: kelmet --from-text";
// When another program changed the form after a save was interrupted, and the
// save's pair was kept beside it under a numbered name: "Бланк изменён: запись в копии".
inline constexpr char kSaveKeptApart[] = "\x81\xab\xa0\xad\xaa \xa8\xa7\xac\xa5\xad\xf1\xad: \xa7\xa0\xaf\xa8\xe1\xec \xa2 \xaa\xae\xaf\xa8\xa8";
// When the interrupted save could not be finished (its journal stays):
// "Запись не завершена".
inline constexpr char kSaveNotCompleted[] = "\x87\xa0\xaf\xa8\xe1\xec \xad\xa5 \xa7\xa0\xa2\xa5\xe0\xe8\xa5\xad\xa0";
// While another editor's save of the form is under way (the form is read only
// until it ends): "Бланк записывает другой kelmet".
inline constexpr char kSavedByAnother[] = "\x81\xab\xa0\xad\xaa \xa7\xa0\xaf\xa8\xe1\xeb\xa2\xa0\xa5\xe2 \xa4\xe0\xe3\xa3\xae\xa9 kelmet";
// Once that save is over and the form has been read anew: "Бланк прочитан заново".
inline constexpr char kReadAgain[] = "\x81\xab\xa0\xad\xaa \xaf\xe0\xae\xe7\xa8\xe2\xa0\xad \xa7\xa0\xad\xae\xa2\xae";
// Before the command that opens an emergency dump of the form that is newer than
// the form, on the info line and on the error stream, in UTF-8 as the command's
// names are (the info line shows it in code page 866).
inline constexpr char kDumpWaiting[] = "Есть аварийная копия: ";
// Progress of a long load (on the banner screen) and save (on the info line):
// "Чтение 42%", "Запись 42%".
inline constexpr char kLoading[] = "\x97\xe2\xa5\xad\xa8\xa5 ";
inline constexpr char kSaving[] = "\x87\xa0\xaf\xa8\xe1\xec ";
inline constexpr char kUsage[] = "Usage: KELMET <file_name>";

}  // namespace kelmet::texts
