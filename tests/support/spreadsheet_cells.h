// Spreadsheet files read back by two readers nobody here wrote, xlrd and
// LibreOffice (tests/platform/report/tools/office_cells.py), which must
// agree on every cell. Header-only: it finds the script through the test
// folder's ZET_SOURCE_DIR.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace zettest {

struct SpreadsheetCells {
  int exit_code = -1;  // 0: read, and LibreOffice (when there) agrees
  bool office = false;  // LibreOffice read the files too
  std::string output;   // everything the script printed, for messages
  // Per file name (without folder), the cells xlrd reads, one line each:
  // row, column, kind ("n" number, "s" text) and value, TAB-separated.
  std::map<std::string, std::vector<std::string>> cells;
};

inline SpreadsheetCells ReadSpreadsheets(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> argv = {Python3(),
                                   std::string(ZET_SOURCE_DIR) + "/tests/platform/report/tools/office_cells.py"};
  for (const auto& f : files) argv.push_back(f.string());
  const CommandResult r = RunCommand(argv);
  SpreadsheetCells read{r.exit_code, false, r.output, {}};
  std::istringstream in(r.output);
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line == "office\tyes") {
      read.office = true;
    } else if (line.rfind("file\t", 0) == 0) {
      current = &read.cells[line.substr(5)];
    } else if (current != nullptr && line.rfind("differs\t", 0) != 0) {
      current->push_back(line);
    }
  }
  return read;
}

// The cells' fields: row, column, kind, value.
inline std::vector<std::string> CellFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string part; fields.size() < 3 && std::getline(in, part, '\t');) fields.push_back(part);
  std::string rest;
  if (std::getline(in, rest, '\0')) fields.push_back(rest);
  return fields;
}

}  // namespace zettest
