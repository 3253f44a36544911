// TZORQuery: the data set that runs SQL text through the statement
// processor (statements/zor_sql_processor.h).
//
// ExecSQL runs a script of statements that return no rows (the receipt
// program creates its tables this way); opening the query runs the text
// and shows the result cursor of its last statement. Parameters are parsed
// from the text when it changes (ParamCheck; a colon standing alone between
// double quotes is no parameter) and handed to the processor by name and in
// order before every run.
//
// The processor (StmtHandle) exists while the query is prepared; preparing
// holds the query's database (database-use flag 1), a run holds it too
// (flag 2), and when the last flag goes the statement is unprepared.
// RowsAffected is the statement's count while prepared, afterwards the count
// of the last run without a result set (-1 before any).
//
// The statements reach the query through SQLContext(): the database the
// query uses, its session and database names and its in-memory flag. A
// query that uses no database (none named, or not open) gives the
// statements none, and they raise 42201 rather than reach through it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/components/statements/zor_sql_command.h"
#include "engine/components/zor_data_set.h"
#include "platform/dataset/params.h"

namespace zor {

class TZORSQLProcessor;

class TZORQuery : public TZORDataSet {
 public:
  explicit TZORQuery(zetdb::TComponent* owner = nullptr);
  ~TZORQuery() override;
  zet::AnsiString ClassName() const override { return "TZORQuery"; }

  // --- Properties -------------------------------------------------------------
  const zet::AnsiString& SQL() const { return sql_; }
  // A different text closes and unprepares the query first.
  void SetSQL(const zet::AnsiString& text);
  // The text as the parameter parser returned it.
  const zet::AnsiString& Text() const { return text_; }
  zetdb::TParams& Params() { return params_; }
  int32_t ParamCount() const { return params_.Count(); }
  zetdb::TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  bool ParamCheck = true;
  bool RequestLive = false;
  bool Prepared() const { return prepared_; }
  void SetPrepared(bool value);
  TZORSQLProcessor* StmtHandle() const { return stmt_.get(); }
  int64_t RowsAffected() const;

  // What the statements read of the query.
  TZORSQLQueryContext& SQLContext() { return context_; }

  // --- Operations -------------------------------------------------------------
  void Prepare();
  void UnPrepare();
  // Runs the text without a result set; the query must be closed.
  void ExecSQL();

  // --- TZORDatabaseUser, TZORDataSet ------------------------------------------
  bool IsQuery() const override { return true; }
  void CloseForDatabase() override;
  void SetDatabaseUseFlag(TZORDatabaseUseFlag flag, bool value) override;

 protected:
  std::unique_ptr<TZORCursor> CreateCursorHandle() override;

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

  void PrepareStep(bool value);
  std::unique_ptr<TZORCursor> Run(bool with_result);

  Context context_{*this};
  zet::AnsiString sql_;
  zet::AnsiString text_;
  zetdb::TParams params_;
  std::unique_ptr<TZORSQLProcessor> stmt_;
  bool prepared_ = false;
  bool check_rows_affected_ = false;
  int64_t rows_affected_ = -1;
};

}  // namespace zor
