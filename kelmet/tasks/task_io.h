// What the command-line tasks share around their work: saying why on the standard
// error stream, running out of memory, reading the standard input, and the
// reason a written form failed.
#pragma once

#include <cstddef>
#include <string>

namespace kelmet {

struct EditorState;
class BatchConsole;

// One line "kelmet: MESSAGE" on the standard error stream.
void sayError(const std::string& message);

// The one line of a task whose memory ran out, "not enough memory for NAME";
// the status 1.
int notEnoughMemory(const std::string& name);

// Readies a state for a task: the console without a screen, and the store's
// end when memory runs out turned into a std::bad_alloc that the task catches
// (to say so in one line and write nothing), instead of the editor's dump.
void useBatchConsole(EditorState& state, BatchConsole& console);

// The standard input, up to one byte more than `largest`; false (said) on a read error.
bool readStandardInput(std::string& text, std::size_t largest);

// Why the form OUT, saved as its text and attribute file, could not be written:
// the links rule's reason where either name reaches through a link another user
// planted, else the save's own error.
std::string saveFailure(const EditorState& state, const std::string& out, const std::string& textName,
                        const std::string& attributeName);

}  // namespace kelmet
