// The table statements: CREATE TABLE, DROP TABLE and TRUNCATE TABLE, and
// TZORDDLTableManipulation, their base, which also carries what ALTER TABLE
// shares with them (zor_ddl_alter.h): the table reference, the grammar of
// column definitions and table constraints, and the turning of parsed
// columns and keys into declared definitions (zor_adv_defs.h).
//
// Column list grammar (inside the parentheses of CREATE TABLE, ALTER TABLE
// ADD and MODIFY):
//   element      := constraint | [IF NOT EXISTS] name type {option}
//   constraint   := PRIMARY [KEY] [name] (indexcolumn, ...)
//                 | [UNIQUE] INDEX [name] (indexcolumn, ...)
//   indexcolumn  := name {ASC | DESC | CASE | NOCASE}
//   type         := typename [(size)] | autoinctype [(autoincoption [,] ...)]
//   option       := NOT NULL | NULL | DEFAULT value | MINVALUE v | NOMINVALUE
//                 | MAXVALUE v | NOMAXVALUE | PRIMARY [KEY] | UNIQUE
//                 | BLOBBLOCKSIZE n | BLOBCOMPRESSIONMODE n
//                 | BLOBCOMPRESSIONALGORITHM name
// Only the attributes a statement writes are copied onto a column, so
// ALTER TABLE MODIFY changes just those.
//
// Numbers of the auto-increment options and of MINVALUE and MAXVALUE may
// carry a "-" (a negative step or limit is valid and is what the SQL export
// writes for such columns).
//
// Defaults are stored so that they read back exactly, whatever the
// process's FormatSettings: integers as 64-bit integers, floating values as
// doubles (never through text), strings as a string literal in double
// quotes with inner double quotes doubled (the form the lexer reads back),
// the default words (NOW, CURRENT_DATE, ...) as the word. Date and time
// values of an expression are kept as typed values. A quoted string
// followed by an operator ('a' || 'b') is an expression like any other,
// not the literal 'a' with the rest passed over. A literal stored in
// double quotes without doubling, as older files have it, still reads as
// before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/components/zor_adv_defs.h"
#include "engine/core/values/zor_variant.h"

namespace zor {

class TZORSQLTableAccess;

// One parsed column; only attributes whose flag is set were written.
struct TSQLFieldDef {
  zet::AnsiString FieldName;
  bool CreateIfNotExists = false;
  bool newFieldType = false;
  TZORAdvancedFieldType FieldType = aftUnknown;
  bool newLength = false;
  int32_t Length = 0;
  bool newRequired = false;
  bool Required = false;
  bool newAutoincIncrement = false;
  int64_t AutoincIncrement = 1;
  bool newAutoincLastValue = false;
  int64_t AutoincLastValue = 0;
  bool newAutoincMinValue = false;
  int64_t AutoincMinValue = 0;
  bool newAutoincMaxValue = false;
  int64_t AutoincMaxValue = INT64_MAX;
  bool newAutoincCycled = false;
  bool AutoincCycled = false;
  bool newBlobBlockSize = false;
  int32_t BlobBlockSize = 0;
  bool newBlobCompressionAlgorithm = false;
  TCompressionAlgorithm BlobCompressionAlgorithm = caNone;
  bool newBlobCompressionMode = false;
  uint8_t BlobCompressionMode = 0;
  bool newDefaultValue = false;
  TZORVariant DefaultValue;
  bool newMinValue = false;
  TZORVariant MinValue;
  bool newMaxValue = false;
  TZORVariant MaxValue;
};

struct TZORIndexField {
  zet::AnsiString FieldName;
  bool desc = false;
  bool nocase = false;
};

// An index or key as CREATE TABLE and ALTER TABLE declare it. Named apart
// from the index manager's TZORIndex: one qualified name per type.
struct TZORDDLIndex {
  zet::AnsiString IndexName;
  bool Unique = false;
  bool Primary = false;
  std::vector<TZORIndexField> IndexFields;
};

class TZORDDLTableManipulation : public TZORSQLCommand {
 public:
  using TZORSQLCommand::TZORSQLCommand;
  ~TZORDDLTableManipulation() override;

  TZORSQLTableRef Table;
  std::vector<std::unique_ptr<TSQLFieldDef>> SQLFieldDefs;
  std::vector<TZORDDLIndex> Indexes;

 protected:
  // The surplus-token check: a token after the current one raises 30246.
  void CheckNoSurplusToken();
  // Reads "( element, ... )" starting on "("; ends on ")".
  void ReadColumnList();
  // Access to the statement's table.
  std::unique_ptr<TZORSQLTableAccess> PrepareTable();
  // Copies the attributes the statement wrote onto `target`.
  static void CopyFieldDef(TZORAdvFieldDef& target, const TSQLFieldDef& source);
  // Appends the declared keys and indexes to `indexes`.
  void BuildIndexDefs(TZORAdvIndexDefs& indexes) const;
  // The parsed columns as declared definitions.
  void BuildFieldDefs(TZORAdvFieldDefs& fields) const;

 private:
  void ReadConstraint();
  void ReadIndexColumns(TZORDDLIndex& index);
  void ReadColumn();
  void ReadType(TSQLFieldDef& def);
  void ReadAutoincOptions(TSQLFieldDef& def);
  void ReadColumnOptions(TSQLFieldDef& def);
  void ReadDefault(TSQLFieldDef& def);
  // An integer token, optionally after "-": the value. Moves onto the
  // number; `at_end` when the command ends first, `not_a_number` for
  // another token, 30291 beyond 64 bits.
  int64_t ReadInteger(const ZORError& at_end, const ZORError& not_a_number);
  // After an option: moves on to a name, keyword, ")" or ","; else 30229.
  void MoveAfterOption();
};

class TZORDDLCreateTable : public TZORDDLTableManipulation {
 public:
  using TZORDDLTableManipulation::TZORDDLTableManipulation;
  void Parse() override;
  void ExecSQL() override;

  bool FCreateIfNotExists = false;
};

class TZORDDLDropTable : public TZORDDLTableManipulation {
 public:
  using TZORDDLTableManipulation::TZORDDLTableManipulation;
  void Parse() override;
  void ExecSQL() override;

  bool IfExists = false;
};

class TZORDDLTruncateTable : public TZORDDLTableManipulation {
 public:
  using TZORDDLTableManipulation::TZORDDLTableManipulation;
  void Parse() override;
  void ExecSQL() override;
};

// Runs `action`; any exception it raises comes back as `error` with its
// message (the statements' "Error creating table: '%s'" and the like).
void RaiseAs(const ZORError& error, const std::function<void()>& action);

}  // namespace zor
