// The records of a CSV text, as the table fill's reader reads them, for the
// tests that compare tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/tasks/csv_reader.h"

namespace kelmet::testing {

// Every record of the text; a fault of the table fails the test.
inline std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
  CsvReader reader(text);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  while (reader.next(fields)) records.push_back(fields);
  EXPECT_EQ(reader.error(), "");
  return records;
}

}  // namespace kelmet::testing
