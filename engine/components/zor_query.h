// TZORQuery: the data set that runs SQL text through the statement
// processor (statements/zor_sql_processor.h).
//
// ExecSQL runs a script of statements that return no rows (the receipt
// program creates its tables this way); opening the query runs the text
// and shows the result cursor of its last statement. When that statement
// gives no rows (a script of table statements), opening raises 42204 after
// the statements ran, and what they did stays. Parameters are parsed
// from the text when it changes (ParamCheck; a colon standing alone between
// double quotes is no parameter) and handed to the processor by name and in
// order before every run.
//
// The processor (StmtHandle) exists while the query is prepared; preparing
// holds the query's database (database-use flag 1), a run holds it too
// (flag 2, or flag 0 while open), and when the last flag goes the statement
// is unprepared and the database let go: an ExecSQL without Prepare keeps
// neither.
// RowsAffected is the statement's count while prepared, afterwards the count
// of the last run without a result set (-1 before any).
//
// SQL is a list of lines; any change of it (SetSQL, or editing the list
// itself) closes and unprepares the query, drops SQLBinary and parses the
// parameters again, keeping the values of parameters whose names stay. The
// text the statements run is the text SetSQL was given, byte for byte (its
// line breaks as written, CR LF or CR or LF, which a string literal keeps),
// as long as the list holds the lines made of it; after an edit of the list
// itself, the lines joined by LF.
//
// With a DataSource (the master), every run first gives each parameter that
// has no value of its own the value and type of the master's field of the
// same name, and the query is closed and opened again whenever the master
// moves to another record or opens (TZORQueryDataLink).
//
// With RequestLive, a SELECT of one table as it is (no join, grouping,
// TOP or computed column) shows the table itself through its WHERE, ORDER
// BY and select list, and edits, appends and deletes change the table
// (statements/zor_sql_live_result.h); every other result is a read-only
// copy. A refresh of an open read-only result runs the SQL again. SQLBinary and
// the parameters are the stored properties "Data" and "ParamData"
// (DefineProperties, platform/dataset/filer.h).
//
// The statements reach the query through SQLContext(): the database the
// query uses, its session and database names and its in-memory flag. A
// query that uses no database (none named, or not open) gives the
// statements none, and they raise 42201 rather than reach through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/components/zor_data_set.h"
#include "platform/dataset/data_link.h"
#include "platform/dataset/params.h"
#include "platform/dataset/string_list.h"

namespace zor {

class TZORSQLProcessor;
class TZORQuery;

// The query's link to the master data source of its parameters.
class TZORQueryDataLink : public zetdb::TDetailDataLink {
 public:
  explicit TZORQueryDataLink(TZORQuery& query) : query_(query) {}
  zetdb::TDataSet* GetDetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(zetdb::TField* field) override;

 private:
  TZORQuery& query_;
};

class TZORQuery : public TZORDataSet {
 public:
  explicit TZORQuery(zetdb::TComponent* owner = nullptr);
  ~TZORQuery() override;
  zet::AnsiString ClassName() const override { return "TZORQuery"; }

  // --- Properties -------------------------------------------------------------
  zetdb::TStrings& SQL() { return sql_; }
  const zetdb::TStrings& SQL() const { return sql_; }
  // A different text closes and unprepares the query, then replaces the
  // lines; the same text again changes nothing.
  void SetSQL(const zet::AnsiString& text);
  void SetSQL(const zetdb::TStrings& lines) { SetSQL(lines.JoinedText()); }
  // The text the statements run (see above).
  zet::AnsiString SQLText() const;
  // The text as the parameter parser returned it.
  const zet::AnsiString& Text() const { return text_; }
  zetdb::TParams& Params() { return params_; }
  // Gives each parameter the value of the same-named one of `values`.
  void SetParams(const zetdb::TParams& values) { params_.AssignValues(values); }
  int32_t ParamCount() const { return params_.Count(); }
  zetdb::TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  bool ParamCheck = true;
  bool RequestLive = false;
  bool Prepared() const { return prepared_; }
  void SetPrepared(bool value);
  TZORSQLProcessor* StmtHandle() const { return stmt_.get(); }
  int64_t RowsAffected() const;
  // The master data source of the parameters; a source linked to this
  // query raises "Circular datalinks are not allowed".
  zetdb::TDataSource* DataSource() const { return data_link_->DataSource(); }
  void SetDataSource(zetdb::TDataSource* source);
  // The stored binary property "Data": bytes kept with the component and
  // dropped whenever the SQL changes.
  const std::optional<std::string>& SQLBinary() const { return sql_binary_; }
  void SetSQLBinary(std::optional<std::string> bytes) { sql_binary_ = std::move(bytes); }

  // What the statements read of the query.
  TZORSQLQueryContext& SQLContext() { return context_; }

  // --- Operations -------------------------------------------------------------
  // 30141 while the query is open.
  void Prepare();
  // An open query is closed first: its result uses the statement.
  void UnPrepare();
  // Runs the text without a result set; the query must be closed.
  void ExecSQL();

  // --- TZORDatabaseUser, TZORDataSet ------------------------------------------
  bool IsQuery() const override { return true; }
  void CloseForDatabase() override;
  void SetDatabaseUseFlag(TZORDatabaseUseFlag flag, bool value) override;

  // --- TComponent: "Data" (SQLBinary) and "ParamData" (Params) ----------------
  void DefineProperties(zetdb::TFiler& filer) override;

  // --- TDataSet ---------------------------------------------------------------
  zetdb::TDataSource* GetDataSource() const override { return data_link_->DataSource(); }
  // For each parameter in order: the master's field of its name, and this
  // query's field of that name when the master has one.
  void GetDetailLinkFields(std::vector<zetdb::TField*>& master_fields,
                           std::vector<zetdb::TField*>& detail_fields) override;

  // --- Provider ---------------------------------------------------------------
  // The one table a plain SELECT, UPDATE, INSERT or DELETE names; empty for
  // anything else (joins, several tables, other statements).
  zet::AnsiString PSGetTableName() override;
  void PSSetCommandText(const zet::AnsiString& text) override;
  void PSExecute() override { ExecSQL(); }
  // The inherited order, else the columns of the text's ORDER BY (plain
  // column names only), descending ones also in DescFields.
  std::unique_ptr<zetdb::TIndexDef> PSGetDefaultOrder() override;
  zetdb::TParams* PSGetParams() override { return &params_; }
  // Non-empty `params` replace Params; the query is closed either way.
  void PSSetParams(zetdb::TParams* params) override;

 protected:
  std::unique_ptr<TZORCursor> CreateCursorHandle() override;
  // An open read-only query runs its SQL again; otherwise as a data set.
  void InternalRefresh() override;

 private:
  class Context : public TZORSQLQueryContext {
   public:
    explicit Context(TZORQuery& query) : query_(query) {}
    TZORDatabase* Database() const override { return query_.Database(); }
    zet::AnsiString SessionName() const override { return query_.SessionName(); }
    zet::AnsiString DatabaseName() const override { return query_.DatabaseName(); }
    bool InMemory() const override { return query_.InMemory(); }

   private:
    TZORQuery& query_;
  };

  friend class TZORQueryDataLink;

  void SQLChanged();
  void PrepareStep(bool value);
  std::unique_ptr<TZORCursor> Run(bool with_result);
  void SetParamsFromMaster();
  void CopyParamsToStatement();
  // Closes and opens the query again for the master's current record.
  void RefreshParams();

  Context context_{*this};
  zetdb::TStrings sql_;
  // The text SetSQL was last given and the list's lines made of it, joined:
  // SQLText() is `given_text_` while the list still joins to `given_lines_`.
  zet::AnsiString given_text_;
  zet::AnsiString given_lines_;
  zet::AnsiString text_;
  zetdb::TParams params_;
  std::unique_ptr<TZORQueryDataLink> data_link_;
  std::optional<std::string> sql_binary_;
  std::unique_ptr<TZORSQLProcessor> stmt_;
  bool prepared_ = false;
  bool check_rows_affected_ = false;
  int64_t rows_affected_ = -1;
};

}  // namespace zor
