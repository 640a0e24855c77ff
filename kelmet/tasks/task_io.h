// What the command-line tasks share around their work: saying why on the standard
// error stream, running out of memory, reading the standard input, and the
// reason a written form failed.
#pragma once

#include <cstddef>
#include <string>

namespace kelmet {

// One line "kelmet: MESSAGE" on the standard error stream.
void sayError(const std::string& message);

// The one line of a task whose memory ran out, "not enough memory for NAME";
// the status 1.
int notEnoughMemory(const std::string& name);

// The standard input, up to one byte more than `largest`; false (said) on a read error.
bool readStandardInput(std::string& text, std::size_t largest);

// Why the form OUT, saved as its text and attribute file, could not be written:
// the links rule's reason where either name reaches through a link another user
// planted, else the save's own error (saveError, the errno value it gave).
std::string saveFailure(int saveError, const std::string& out, const std::string& textName,
                        const std::string& attributeName);

}  // namespace kelmet
