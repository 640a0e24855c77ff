// Filling a folder of new forms from a table (CSV or a workbook's sheet), the
// reverse of the fields' table: a header row ("file", then labels of the
// template) and a row per form, each row written as a copy of the template
// filled as the JSON fill fills one form, under the name in its "file" column
// inside the folder. The table is read once: every row is checked as it comes,
// and while all is well its form is written beside its names at once; only when
// the whole table was found sound are the forms put in place, together, under
// one journal. A form is only ever created, never written over a file that
// exists.
#pragma once

#include <functional>
#include <string>

namespace kelmet {

// One line of what went wrong, without the program's name.
using SayLine = std::function<void(const std::string&)>;

class TableRows;
enum class SaveStep;

struct TableFillOptions {
  // Told each step of the writing (see NewPairs::onStep), for tests.
  std::function<void(SaveStep)> onStep;
};

// Fills the forms of the table into folder (which must exist) from the
// template; `source` names the table in messages ("table", "workbook"). Returns
// 0 when every form was written; 1 after saying every fault found (a row, cell
// or name that cannot be filled: then nothing is written) or the write that
// failed (the forms of the rows before it stay written when it failed while the
// forms were put in place). First it finishes the runs that a crash interrupted
// in the folder, saying so.
int fillFolderFromTable(const std::string& templateForm, const std::string& folder, TableRows& table,
                        const std::string& source, const SayLine& say, const TableFillOptions& options = {});

}  // namespace kelmet
