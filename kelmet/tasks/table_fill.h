// Filling a folder of new forms from a table (CSV or a workbook's sheet), the
// reverse of the fields' table: a header row ("file", then labels of the template) and a row per form,
// each row written as a copy of the template filled as the JSON fill fills one
// form, under the name in its "file" column inside the folder. Every row is
// checked before the first form is written; a form is only ever created, never
// written over a file that exists.
#pragma once

#include <functional>
#include <string>

namespace kelmet {

// One line of what went wrong, without the program's name.
using SayLine = std::function<void(const std::string&)>;

class TableRows;

// Fills the forms of the table into folder (which must exist) from the
// template; `source` names the table in messages ("table", "workbook"). Returns
// 0 when every form was written; 1 after saying every fault found (a row, cell
// or name that cannot be filled: then nothing is written) or the save that
// failed (the forms of the rows before it stay written).
int fillFolderFromTable(const std::string& templateForm, const std::string& folder, TableRows& table,
                        const std::string& source, const SayLine& say);

}  // namespace kelmet
