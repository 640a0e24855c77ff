// The round trip over random forms: the fields of a filled form, written as JSON
// and read back, typed into the same form with every field blanked (and a field
// at an open line end cut short), give the filled form again cell for cell, the
// spaces at the end of such a field included. And the fill that reads its
// template from files as it writes (--fill's) writes what the fill of the loaded
// form saves, or refuses with the same fault.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <random>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/block_writer.h"
#include "kelmet/files/form_format.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/template_fill.h"
#include "tests/command_line/kelmet_runner.h"
#include "kelmet/tasks/fields_output.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/form_fill.h"
#include "tests/support/form_builder.h"

namespace kelmet::testing {
namespace {

// A random form: lines of alternating label and field runs with the bounded bits
// a normalised form has. Labels come from a few short texts, so that equal ones
// (and ones that look like numbered ones) occur; field cells are any byte, spaces
// often, but never a CR right before a LF (which a loaded form cannot hold).
std::vector<FormLine> randomForm(std::mt19937& random) {
  static const std::string kLabels[] = {"", " ", "A", "A ", " A:", "A 2", ".", "\x8f\xae\xab:", "\"q\\\""};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<FormLine> lines(static_cast<std::size_t>(1 + pick(6)));
  for (FormLine& line : lines) {
    bool header = pick(2) == 0;
    const int runs = pick(5);
    std::vector<std::pair<std::string, bool>> parts;
    for (int r = 0; r < runs; ++r, header = !header) {
      std::string text;
      if (header) {
        text = kLabels[pick(9)];
        if (text.empty()) text = "-";
      } else {
        const int width = 1 + pick(40);
        for (int i = 0; i < width; ++i) {
          char c = pick(3) == 0 ? ' ' : static_cast<char>(pick(256));
          if (c == '\n' && !text.empty() && text.back() == '\r') c = 'x';
          text.push_back(c);
        }
      }
      parts.emplace_back(text, header);
    }
    line.endOfLine = pick(2) == 0 ? 2 : 0;
    for (std::size_t r = 0; r < parts.size(); ++r) {
      const bool isHeader = parts[r].second;
      const bool followedByOther =
          r + 1 < parts.size() ? parts[r + 1].second != isHeader : (line.endOfLine == 2) != isHeader;
      const char digit = static_cast<char>('0' + (isHeader ? 2 : 0) + (followedByOther ? 1 : 0));
      line.text += parts[r].first;
      line.attrs += std::string(parts[r].first.size(), digit);
    }
    // A value at an open line end with spaces at its end, which it does not show.
    if (line.endOfLine == 0 && pick(2) == 0) {
      const std::size_t spaces = static_cast<std::size_t>(1 + pick(3));
      line.text += std::string(spaces, ' ');
      line.attrs += std::string(spaces, '0');
    }
    // A label ending in CR before a field starting with LF is not a loaded form either.
    for (std::size_t i = 1; i < line.text.size(); ++i)
      if (line.text[i - 1] == '\r' && line.text[i] == '\n') line.text[i] = 'y';
  }
  return lines;
}

// The blank form: every field cell a space, and the field at an open line end
// cut to any length (the blank form of a field that grows may have none).
std::vector<FormLine> blanked(std::vector<FormLine> lines, std::mt19937& random) {
  for (FormLine& line : lines) {
    for (std::size_t i = 0; i < line.text.size(); ++i)
      if (line.attrs[i] < '2') line.text[i] = ' ';
    if (line.endOfLine != 0) continue;
    std::size_t start = line.text.size();
    while (start > 0 && line.attrs[start - 1] < '2') --start;
    const std::size_t keep = start + random() % (line.text.size() - start + 1);
    line.text.resize(keep);
    line.attrs.resize(keep);
  }
  return lines;
}

TEST(FillRoundTrip, FieldsOfAFilledFormFillTheBlankFormBackToIt) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 400; ++round) {
    const std::vector<FormLine> filled = randomForm(random);
    SCOPED_TRACE(describe(filled));
    // Lines spread over chunks of any size, as editing leaves them.
    const int chunkCells = 1 + static_cast<int>(random() % 35);
    EditorState source;
    buildForm(source, filled, chunkCells);
    const std::string json = fieldsJson(FormFields{"form.txt", formFields(source)});

    FieldValues values;
    FieldWidths widths;
    std::string error;
    ASSERT_TRUE(readFieldValues(json, values, error, kJsonLargest, &widths)) << error << "\n" << json;
    EditorState target;
    buildForm(target, blanked(filled, random), 36 - chunkCells);
    ASSERT_TRUE(fillForm(target, values, error, &widths)) << error << "\n" << json;
    ASSERT_EQ(readForm(target), filled) << json;
  }
}

// The two files of a form as the save writes them, or as a form's bytes write them.
struct PairBytes {
  std::string text;
  std::string attributes;
  friend bool operator==(const PairBytes&, const PairBytes&) = default;
};

template <class Write>
PairBytes bytesOf(Write write) {
  const int textFd = ::memfd_create("text", MFD_CLOEXEC);
  const int attributeFd = ::memfd_create("attributes", MFD_CLOEXEC);
  unsigned char buffer[2][512];
  BlockWriter text{textFd, buffer[0], sizeof buffer[0]};
  BlockWriter attributes{attributeFd, buffer[1], sizeof buffer[1]};
  write(text, attributes);
  text.flush();
  attributes.flush();
  PairBytes bytes;
  for (const auto& [fd, out] : {std::pair{textFd, &bytes.text}, std::pair{attributeFd, &bytes.attributes}}) {
    out->resize(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(fd, out->data(), out->size(), 0), static_cast<ssize_t>(out->size()));
    ::close(fd);
  }
  return bytes;
}

// One value changed so that the fill refuses it, now and then.
void spoil(FieldValues& values, std::mt19937& random) {
  if (values.empty() || random() % 3 != 0) return;
  auto& [label, value] = values[random() % values.size()];
  switch (random() % 4) {
    case 0: value += std::string(50, 'w'); break;      // wider than a bounded field
    case 1: label += " nowhere"; break;                // no field with this label
    case 2: value = "\r\n"; break;                   // a line break
    default: value += "\u20ac"; break;                // not in code page 866
  }
}

TEST(FillRoundTrip, TheFillAsTheTemplateIsReadWritesWhatTheLoadedFormSaves) {
  std::mt19937 random(32032);
  ScratchDirectory dir;
  for (int round = 0; round < 300; ++round) {
    const std::vector<FormLine> filled = randomForm(random);
    const std::vector<FormLine> blank = blanked(filled, random);
    SCOPED_TRACE(describe(blank));
    EditorState source;
    buildForm(source, filled);
    FieldValues values;
    FieldWidths widths;
    std::string error;
    ASSERT_TRUE(readFieldValues(fieldsJson(FormFields{"form.txt", formFields(source)}), values, error, kJsonLargest,
                                &widths));
    // Some of the values, in another order, now and then one that is refused.
    std::shuffle(values.begin(), values.end(), random);
    values.resize(values.size() - random() % (values.size() + 1) / 2);
    spoil(values, random);

    EditorState loaded;
    buildForm(loaded, blank, 1 + static_cast<int>(random() % 35));
    const PairBytes template_ = bytesOf([&](BlockWriter& t, BlockWriter& a) { encodeForm(loaded, t, a); });
    writeFile(dir / "t.txt", template_.text);
    writeFile(dir / "t.kmt", template_.attributes);
    std::string loadedError;
    const bool loadedFilled = fillForm(loaded, values, loadedError, &widths);

    FormReader reader;
    ASSERT_TRUE(reader.open(dir / "t.txt", kCounterLimit)) << reader.error();
    StreamedFill streamed(reader, values, widths);
    bool streamedFilled = false;
    const PairBytes written = bytesOf([&](BlockWriter& t, BlockWriter& a) { streamedFilled = streamed.write(t, a); });
    ASSERT_EQ(streamedFilled, loadedFilled) << streamed.error() << " / " << loadedError;
    EXPECT_EQ(streamed.error(), loadedError);
    if (loadedFilled) {
      EXPECT_EQ(written, bytesOf([&](BlockWriter& t, BlockWriter& a) { encodeForm(loaded, t, a); }));
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
