// TZORExportToSqlOptions: which parts TZORTable::ExportToSQL writes.
#pragma once

namespace zor {

class TZORExportToSqlOptions {
 public:
  bool Structure = true;          // CREATE TABLE with columns and indexes
  bool AddDropTable = true;       // with Structure: DROP TABLE first
  bool BlobSettings = false;      // block size and compression of BLOB columns
  bool Data = false;              // one INSERT per record
  bool FieldNamesInInserts = false;

  void Assign(const TZORExportToSqlOptions& source) { *this = source; }
};

}  // namespace zor
