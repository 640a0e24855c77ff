// Putting an emergency dump back as a form: the dump is read as a form (its
// attribute half beside it), an interrupted save of the form is finished first,
// and the pair is written over the form's as the editor's F2 writes it.
#include "kelmet/tasks/restore_task.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/dump_record.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/save_recovery.h"
#include "kelmet/platform/batch_console.h"
#include "kelmet/tasks/task_io.h"

namespace kelmet {

// Loads the dump into an EditorState of its own, then points that state's session at the form and
// saves it there. The dump is loaded in full before the form is touched, so a dump that cannot be
// read leaves the form as it was. The form's recovery, its opening and the check for later changes
// follow, and a refusal in them returns 1 before saveForm runs.
int restoreDump(const std::string& dump, const std::string& form, bool force) {
  BatchConsole console;
  EditorState state;
  state.session.console = &console;
  state.session.textFileName = dump;
  state.session.attributeFileName = findAttributeFile(dump);
  FormOpening dumped = openForm(dump, state.session.attributeFileName, state.document.counterLimit);
  // A name without a file opens as a new form; for a dump that would put an empty form over the
  // real one, so it becomes a refusal.
  if (dumped && dumped.isNew) dumped.refusal = dump + ": " + std::strerror(ENOENT);
  if (!dumped) {
    sayError(dumped.refusal);
    return 1;
  }
  const FilePlace dumpText = std::move(dumped.textPlace);
  createStore(state);
  if (!loadForm(state, dumped)) {
    sayError(dumped.refusal);
    return 1;
  }

  const std::string attributes = findAttributeFile(form);
  // Comes before openForm, so that target describes the files as the recovery leaves them.
  const InterruptedSave recovered = finishInterruptedSave(form, attributes);
  if (!recovered.line.empty()) sayError(recovered.line);
  for (const std::string& line : recovered.leftAlone) sayError(line);
  if (recovered.savingElsewhere) {
    sayError(form + ": another kelmet is saving it now; nothing restored");
    return 1;
  }
  FormOpening target = openForm(form, attributes, state.document.counterLimit);
  if (!target) {
    sayError(target.refusal);
    return 1;
  }
  if (!force) {
    // No answer refuses as well; with force the question is not asked.
    const std::optional<bool> changed = changedAfterDump(dumpText, target.textPlace, target.attributePlace);
    if (!changed) {
      sayError(form + ": cannot tell whether it changed after " + dump + " was written: " + std::strerror(errno) +
               "; nothing restored");
      return 1;
    }
    if (*changed) {
      sayError(form + ": changed after " + dump + " was written; nothing restored (--force restores it anyway)");
      return 1;
    }
  }
  state.session.textFileName = form;
  state.session.attributeFileName = attributes;
  state.session.textPlace = std::move(target.textPlace);
  state.session.attributePlace = std::move(target.attributePlace);
  state.session.formIsNew = target.isNew;
  recordFilesOnDisk(state);
  // Nothing was edited since the load, yet the text need not be what the form's files hold, so the
  // mark is set here.
  state.document.modified = true;
  if (!saveForm(state, form, attributes)) {
    sayError(saveFailure(state, form, form, attributes));
    return 1;
  }
  return 0;
}

}  // namespace kelmet
