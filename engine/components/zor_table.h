// TZORTable: the data set over one stored table, chosen by TableName in the
// database named DatabaseName (a database component, "MEMORY" for the
// process's in-memory database, "TEMP" for its temporary one).
//
// It opens its own TZORLocalCursor on the table, selects an index by name
// (IndexName) or by column names (IndexFieldNames), searches keys
// (SetKey / FindKey / GotoKey / FindNearest), keeps ranges, follows a master
// data source as a detail (MasterSource / MasterFields: the detail shows the
// records whose leading index columns equal the master's fields, and a new
// record takes the master's values), and maintains its table: create from
// definitions, delete, empty, rename, rename a column, add and delete
// indexes.
//
// Key editing: SetKey / EditKey / SetRangeStart / SetRangeEnd /
// EditRangeStart / EditRangeEnd put the table into the set-key state, in
// which the index fields write into a key buffer (layout in
// zor_data_set.h); Post keeps the edited key, Cancel restores it.
//
// Maintenance runs through a short-lived exclusive cursor under the
// database-use flag 3; the session must not be in a transaction for
// CreateTable, DeleteTable, RenameTable, RenameField and the index
// operations (2017x/2018x). CreateTable replaces a table of the same name
// only when nobody has it open: a table open in another data set (20017)
// or process (20208) is refused and keeps its data.
//
// A MEMORY or TEMP table exists only while this process made it. Opening
// one that does not exist creates it from the definitions kept with the
// component (StoreDefs), checked and converted as CreateTable does; without
// kept definitions the open fails with 10028. A disk table is never made
// by opening it.
//
// ReadOnly follows the cursor: a table whose database is open read-only
// (asked for, or another process holds the file's single-user connection)
// becomes ReadOnly when it opens, and stays so until it is set back while
// closed. Its writes are then refused before anything is written (the
// framework's "Cannot modify a read-only dataset", 10069, 10032 ...), and
// its maintenance by the cursor (42600).
//
// Searches and range changes re-read the window under a shared table lock
// when one can be had (900 tries 100 ms apart); a lock that cannot be had
// never fails the search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/components/zor_data_set.h"
#include "engine/components/zor_export_to_sql_options.h"
#include "platform/dataset/data_link.h"
#include "platform/gui/wait_seam.h"

namespace zor {

class TZORLocalCursor;

enum TZORBatchMoveType : uint8_t { bmtAppend, bmtAppendUpdate, bmtCopy, bmtDelete, bmtUpdate, bmtSynchronize };

// Sender, percent done, and whether to go on (false stops the operation).
using TZORDataSetProgressEvent = std::function<void(zetdb::TComponent* sender, int32_t percent_done, bool& continue_)>;

class TZORTable : public TZORDataSet {
 public:
  explicit TZORTable(zetdb::TComponent* owner = nullptr);
  ~TZORTable() override;
  zet::AnsiString ClassName() const override { return "TZORTable"; }

  // --- Properties -------------------------------------------------------------
  const zet::AnsiString& TableName() const { return table_name_; }
  void SetTableName(const zet::AnsiString& name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value);
  bool DisableTempFiles() const { return disable_temp_files_; }
  void SetDisableTempFiles(bool value) { disable_temp_files_ = value; }
  zet::AnsiString IndexName() const { return fields_index_ ? zet::AnsiString() : index_name_; }
  void SetIndexName(const zet::AnsiString& name) { SelectIndex(name, false); }
  zet::AnsiString IndexFieldNames() const { return fields_index_ ? index_name_ : zet::AnsiString(); }
  void SetIndexFieldNames(const zet::AnsiString& names) { SelectIndex(names, !names.empty()); }
  zetdb::TDataSource* MasterSource() const { return master_link_->DataSource(); }
  // "Circular datalinks are not allowed" for a source linked to this table.
  void SetMasterSource(zetdb::TDataSource* source);
  const zet::AnsiString& MasterFields() const { return master_link_->FieldNames(); }
  void SetMasterFields(const zet::AnsiString& names) { master_link_->SetFieldNames(names); }
  zetdb::TDataSource* GetDataSource() const override { return master_link_->DataSource(); }
  // The table exists in the database; false for any failure.
  bool Exists();
  // The field of index column `index` ("Field index out of range").
  zetdb::TField* IndexFields(int index) const;
  void SetIndexFields(int index, zetdb::TField* value);
  // Of the key buffer being edited; outside the set-key state "Dataset not
  // in edit or insert mode".
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);
  int32_t KeyFieldCount() const;
  void SetKeyFieldCount(int32_t value);

  // --- Editing ----------------------------------------------------------------
  void Post() override;
  void Cancel() override;
  // Whether another session (of any process) holds the lock of the current
  // record; false without one.
  bool IsRecordLocked();
  int64_t LastAutoincValue(int32_t field_index);
  int64_t LastAutoincValue(std::string_view field_name);

  // --- Keys and ranges --------------------------------------------------------
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<zetdb::Variant>& key_values);
  void FindNearest(const std::vector<zetdb::Variant>& key_values);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<zetdb::Variant>& start_values, const std::vector<zetdb::Variant>& end_values);
  // Hands the edited range to the cursor; false when it did not change.
  bool SetCursorRange();

  // --- Indexes ----------------------------------------------------------------
  void AddIndex(const zet::AnsiString& name, const zet::AnsiString& fields, zetdb::TIndexOptions options,
                const zet::AnsiString& desc_fields = {}, const zet::AnsiString& case_ins_fields = {});
  void DeleteIndex(const zet::AnsiString& name);
  void DeleteAllIndexes();
  // The cursor's index over those columns, made when there is none.
  zet::AnsiString FindOrCreateIndex(const std::vector<zet::AnsiString>& field_names,
                                    const std::vector<zet::AnsiString>& asc_desc,
                                    const std::vector<zet::AnsiString>& case_sensitivity, bool& is_created);
  bool IndexExists(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                   const std::vector<zet::AnsiString>& case_sensitivity);
  // Shows one record per distinct value of the columns (for the SQL layer).
  void ApplyDistinct(const std::vector<zet::AnsiString>& field_names, const std::vector<zet::AnsiString>& asc_desc,
                     const std::vector<zet::AnsiString>& case_sensitivity);
  void ApplyDistinct(TZORTable& other);
  // Opens the table once for repair (the cursor's open repairs it) and
  // returns what the repair could not save (lines ending in CR LF; empty
  // when nothing was lost).
  zet::AnsiString OpenForRepair();
  void UpdateIndexDefs() override;
  void InitFieldDefs() override;
  // FieldDefs or IndexDefs changed from outside: they are kept with the
  // component from now on.
  void DefChanged(const void* defs) override;

  // --- Maintenance ------------------------------------------------------------
  void CreateTable();
  void DeleteTable();
  void EmptyTable();
  void RenameTable(const zet::AnsiString& new_table_name);
  void RenameField(const zet::AnsiString& field_name, const zet::AnsiString& new_field_name);

  // --- Data transfer (zor_table_transfer.cc) --------------------------------------
  // Copies the table (its RestructureFieldDefs, and RestructureIndexDefs
  // when asked, which leave temporary indexes out; then the records) into
  // `new_table_name` of the database file `destination_file` (empty: this
  // table's database; "MEMORY": the in-memory database). Record errors go to
  // `log`; true unless the copy could not start. A copy onto the table itself
  // (same file by identity, same name) is refused.
  bool CopyTable(const zet::AnsiString& new_table_name, zet::AnsiString& log, bool& continue_,
                 const zet::AnsiString& destination_file, const zet::AnsiString& destination_password,
                 bool ignore_errors, bool overwrite_existing_table, bool copy_indexes, int32_t min_progress,
                 int32_t max_progress);
  bool CopyTable(const zet::AnsiString& new_table_name, const zet::AnsiString& destination_file = {},
                 const zet::AnsiString& destination_password = {});
  // The copy loop shared by the transfers: every record of `source` into
  // `destination`, errors logged (and raised unless ignored); false when a
  // record or field failed or the user stopped it. Each source record is
  // read at most once, so a source that moves under the loop cannot keep it
  // going.
  static bool CopyTableRecords(zetdb::TDataSet* owner, zetdb::TDataSet& source, zetdb::TDataSet& destination,
                               zet::AnsiString& log, bool& continue_, bool ignore_errors, bool restructure_mode,
                               const TZORDataSetProgressEvent& progress, int32_t min_progress, int32_t max_progress);

  // Rebuilds the table from RestructureFieldDefs and RestructureIndexDefs
  // over its records (zor_table_restructure.cc). The table must be
  // inactive and its session outside a transaction (20180). Values follow
  // their column by ObjectID into its new name and type; a value that does
  // not convert raises its conversion error after logging it. Whenever the
  // rebuild does not finish (an error, the user's stop) the table keeps its
  // name and old structure and no aside copy remains; false with the reason
  // in `log`.
  bool RestructureTable(zet::AnsiString& log);
  bool RestructureTable();

  // --- SQL script (zor_table_sql_export.cc) ------------------------------------
  // The table as an SQL script the processor runs back into an equal table
  // (see ExportToSqlOptions). The table must be inactive; it is opened for
  // the export and closed again. Numbers are written with "." whatever the
  // process's FormatSettings (which are never changed); the text is in the
  // ANSI code page.
  void ExportToSQL(zetdb::TStream& stream);
  void ExportToSQL(const zet::AnsiString& file_name);
  zet::AnsiString ExportToSQL();
  TZORExportToSqlOptions ExportToSqlOptions;

  // Moves the records of `source` into this table: appends, updates,
  // deletes or synchronises them by the key of the index
  // `destination_index_name` (empty: the primary index, else one over the
  // source's columns made for the move and dropped afterwards). bmtCopy
  // recreates the table from the source's definitions first. A record that
  // cannot be written is skipped, counted and logged ("Record #n skipped:
  // ..."); the result is false when any was skipped or the user stopped it.
  bool BatchMove(TZORDataSet& source, TZORBatchMoveType move_type, const zet::AnsiString& destination_index_name,
                 zet::AnsiString& log);
  bool BatchMove(TZORDataSet& source, TZORBatchMoveType move_type, const zet::AnsiString& destination_index_name = {});

  // Creates the table from the definitions of `source` (an engine data
  // set's declared ones, else its FieldDefs and the given index definitions)
  // and fills it, record errors logged; true when nothing was logged.
  bool ImportTable(zetdb::TDataSet& source, zet::AnsiString& log, const zetdb::TIndexDefs* index_defs = nullptr);
  bool ImportTable(zetdb::TDataSet& source);
  // Gives `destination` this table's definitions, lets `create_table` make
  // it, and fills it; true when nothing was logged.
  bool ExportTable(zetdb::TDataSet& destination, const std::function<void()>& create_table, zet::AnsiString& log);
  bool ExportTable(zetdb::TDataSet& destination, const std::function<void()>& create_table);

  TNotifyEvent BeforeCopy, AfterCopy;
  TNotifyEvent BeforeImport, AfterImport, BeforeExport, AfterExport;
  TZORDataSetProgressEvent OnImportProgress, OnExportProgress;
  TNotifyEvent BeforeRestructure, AfterRestructure;
  TZORDataSetProgressEvent OnRestructureProgress;
  TNotifyEvent BeforeBatchMove, AfterBatchMove;
  TZORDataSetProgressEvent OnBatchMoveProgress;
  TZORDataSetProgressEvent OnCopyProgress;

  // --- Provider ---------------------------------------------------------------
  zet::AnsiString PSGetTableName() override { return table_name_; }
  // The fields of the first primary or unique index whose fields all have
  // field objects, else every field ("A;B;C").
  zet::AnsiString PSGetKeyFields() override;
  // The index chosen by IndexName / IndexFieldNames when all its fields
  // have field objects, else the first primary, else the first unique one.
  std::unique_ptr<zetdb::TIndexDef> PSGetDefaultOrder() override;
  std::unique_ptr<zetdb::TIndexDefs> PSGetIndexDefs(zetdb::TIndexOptions types) override;
  // Opens the table on the range the parameters give (a named parameter
  // sets its field, an unnamed one the index field of its position); no
  // parameters cancel the range.
  void PSSetParams(zetdb::TParams* params) override;
  void PSSetCommandText(const zet::AnsiString& text) override {
    if (!text.empty()) SetTableName(text);
  }

 protected:
  std::unique_ptr<TZORCursor> CreateCursorHandle() override;
  void AfterInternalOpen() override;
  void DoOnNewRecord() override;

 private:
  void CheckTableNameSet() const;
  // A new open cursor on the table (freed again when opening fails).
  std::unique_ptr<TZORLocalCursor> CreateTableCursor();
  // A cursor for maintenance: exclusive, not opened.
  std::unique_ptr<TZORLocalCursor> MaintenanceCursor();
  // Turns FieldDefs / IndexDefs or the declared definitions into the
  // engine's, checked (30499, 30453, 20257) and with index column sizes
  // limited, as CreateTable makes a table of them.
  void PrepareTableDefinitions(TZORFieldDefs& engine_fields, TZORIndexDefs& engine_indexes,
                               TZORConstraintDefs& constraints);
  // The table would be made by opening it: kept definitions, a database of
  // this process only (MEMORY or TEMP), and no table of that name.
  bool IsCreatedByOpening(TZORLocalCursor& cursor);
  bool CursorInTransaction(TZORCursor& cursor) const;
  zet::AnsiString ResolveIndexName(const zet::AnsiString& text, bool by_fields);
  void SelectIndex(const zet::AnsiString& text, bool by_fields);
  void StartKeyEditing(int key_index, bool clear);
  void FinishKeyEditing(bool commit);
  void FillKeyBuffer(int key_index, const std::vector<zetdb::Variant>& values);
  // Re-reads the window under the shared table lock when it can be had.
  void ResyncLocked(uint8_t mode, bool first);
  void LoadMasterRange(const std::vector<zetdb::TField*>& master_fields);
  void ApplyMasterRange();
  void HandleMasterChange();
  void HandleMasterDisable();
  void CheckSetKeyState() const;
  // Every field of `fields` (";"-separated) has a field object.
  bool HasFieldObjects(std::string_view fields) const;
  // Copies the cursor's index definitions into IndexDefs.
  void ReadIndexDefs(TZORCursor& cursor);
  // Runs `work` with a cursor on the table: the open one, or a temporary one.
  template <class Work>
  void WithTableCursor(Work work);

  // The copy family's default progress: the wait window unless silent.
  void InternalBeforeCopy();
  void InternalOnCopyProgress(zetdb::TComponent* sender, int32_t percent_done, bool& continue_);
  void InternalAfterCopy();
  bool ShowsProgressWindow() const;
  // One family of progress handlers: the event when assigned, else the
  // wait window with `text` (unless silent or temporary).
  void BeginProgress(const TNotifyEvent& before, zetdb::TComponent* sender, const char16_t* text);
  void StepProgress(const TZORDataSetProgressEvent& event, zetdb::TComponent* sender, int32_t percent,
                    bool& continue_);
  void EndProgress(const TNotifyEvent& after, zetdb::TComponent* sender);
  // Import's and export's copy: every record of `source` into
  // `destination` under this table's data lock, with progress through the
  // given events; a copy error goes to `log` through `error_format` (one
  // %s). `finish` runs however the copy ends.
  void CopyWithProgress(zetdb::TDataSet& source, zetdb::TDataSet& destination, const TNotifyEvent& before,
                        const TZORDataSetProgressEvent& progress, const TNotifyEvent& after, const char16_t* text,
                        const char* error_format, zet::AnsiString& log, const std::function<void()>& finish);

  std::unique_ptr<zetgui::WaitWindow> wait_window_;
  zet::AnsiString table_name_;
  bool exclusive_ = false;
  bool temporary_ = false;
  bool disable_temp_files_ = false;
  zet::AnsiString index_name_;
  bool fields_index_ = false;
  bool is_repairing_ = false;
  // CreateTable stores the defaults and limits of AdvFieldDefs in the form
  // given, without casting them to their columns' types: a copy of a table
  // stores them as its source had them.
  bool keep_value_forms_ = false;
  std::unique_ptr<zetdb::TMasterDataLink> master_link_;
};

// Runs `change` of the open cursor's table definitions (an index added or
// deleted) while the cursor's session holds the table exclusively (ltX, 50
// tries 100 ms apart); `refused` (with the table's name) when another
// connection has the table open or its transaction holds it. Another
// connection keeps the definitions it read at its open and would go on
// writing the indexes it knows.
void ChangeTableDefinitions(TZORCursor& cursor, const ZORError& refused, std::string_view table_name,
                            const std::function<void()>& change);

}  // namespace zor
