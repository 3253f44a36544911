// Receipt documents in the process: the registry, the table component over
// a document's table and the reader of the schema's CREATE TABLE statements.
#include "tests/fakes/memory_receipt_database.h"

#include <algorithm>
#include <charconv>

#include "platform/dataset/db_error.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/text/codepage.h"

namespace zetapp {

namespace {

// One registry for the whole process, built on first use. Documents live here rather than in a
// database object, so they outlast the object that created them and another one can open them by
// the same file name.
std::map<WideString, std::shared_ptr<TMemoryDocument>>& Registry() {
  static std::map<WideString, std::shared_ptr<TMemoryDocument>> documents;
  return documents;
}

// Changes ASCII letters only. Table and index names are stored and looked up through it, which
// makes them case-insensitive.
zet::AnsiString Upper(std::string_view s) {
  zet::AnsiString out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

[[noreturn]] void Fail(const zet::AnsiString& message) { zetdb::DatabaseError(message); }

// The words of a script: names and numbers, and every other non-blank
// character as a token of its own.
std::vector<zet::AnsiString> Tokens(std::string_view script) {
  std::vector<zet::AnsiString> out;
  size_t i = 0;
  // A dot belongs to a word, so "1.5" is one token, while "VARCHAR(40)" gives "VARCHAR", "(", "40"
  // and ")".
  auto word_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
  };
  while (i < script.size()) {
    const char c = script[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (word_char(c)) {
      size_t j = i;
      while (j < script.size() && word_char(script[j])) ++j;
      out.emplace_back(script.substr(i, j - i));
      i = j;
    } else {
      out.emplace_back(1, c);
      ++i;
    }
  }
  return out;
}

// Reads the tokens forward with one token of lookahead. Peek gives upper case for comparing, while
// Next gives the token as written, so names keep their case. At the end Peek is empty, so Accept
// declines, but Next and Expect fail.
class ScriptReader {
 public:
  explicit ScriptReader(std::string_view script) : tokens_(Tokens(script)) {}

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  zet::AnsiString Peek() const { return AtEnd() ? zet::AnsiString() : Upper(tokens_[pos_]); }
  zet::AnsiString Next() {
    if (AtEnd()) Fail("Unexpected end of the SQL script");
    return tokens_[pos_++];
  }
  void Expect(std::string_view word) {
    const zet::AnsiString t = Next();
    if (Upper(t) != Upper(word)) Fail("'" + zet::AnsiString(word) + "' expected but '" + t + "' found");
  }
  bool Accept(std::string_view word) {
    if (Peek() != Upper(word)) return false;
    ++pos_;
    return true;
  }
  int Number() {
    const zet::AnsiString t = Next();
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole token must be a positive number: "40x" leaves "x" unread and is refused, as are
    // "0" and a value too large for an int.
    if (ec != std::errc() || end != t.data() + t.size() || value <= 0) Fail("Invalid size '" + t + "'");
    return value;
  }
  // "(a, b)" as "a;b".
  zet::AnsiString ColumnList() {
    Expect("(");
    zet::AnsiString list;
    for (;;) {
      if (!list.empty()) list += ";";
      list += Next();
      if (Accept(")")) return list;
      Expect(",");
    }
  }

 private:
  std::vector<zet::AnsiString> tokens_;
  size_t pos_ = 0;
};

// One CREATE TABLE statement, after its first two words.
void CreateTable(ScriptReader& in, TMemoryDocument& doc) {
  TMemoryDocTableData table;
  table.name = in.Next();
  if (doc.tables.count(Upper(table.name)) != 0) Fail("Table '" + table.name + "' already exists");
  zetdb::TFieldDefs defs(nullptr);
  in.Expect("(");
  for (;;) {
    const zet::AnsiString first = in.Next();
    const zet::AnsiString word = Upper(first);
    // Both words are tested before a column is assumed, so no column can bear either name.
    // "PRIMARY KEY name (a, b)" stores "a;b" under the upper-cased index name.
    if (word == "PRIMARY" || word == "INDEX") {
      if (word == "PRIMARY") in.Expect("KEY");
      const zet::AnsiString index = in.Next();
      table.indexes[Upper(index)] = in.ColumnList();
    } else {
      const zet::AnsiString type = Upper(in.Next());
      zetdb::TFieldType ft = zetdb::ftUnknown;
      int size = 0;
      if (type == "INTEGER") ft = zetdb::ftInteger;
      else if (type == "LOGICAL") ft = zetdb::ftBoolean;
      else if (type == "FLOAT") ft = zetdb::ftFloat;
      else if (type == "DATE") ft = zetdb::ftDate;
      else if (type == "CURRENCY") ft = zetdb::ftCurrency;
      else if (type == "BLOB") ft = zetdb::ftBlob;
      else if (type == "VARCHAR") {
        // Only VARCHAR takes a size; the other types pass 0.
        ft = zetdb::ftString;
        in.Expect("(");
        size = in.Number();
        in.Expect(")");
      } else {
        Fail("Unknown column type '" + type + "'");
      }
      bool required = false;
      for (;;) {
        if (in.Accept("NOT")) {
          in.Expect("NULL");
          required = true;
        } else if (in.Accept("DEFAULT")) {
          const zet::AnsiString v = Upper(in.Next());
          zetdb::Variant value;
          if (v == "TRUE" || v == "FALSE") {
            value = zetdb::Variant(v == "TRUE");
          } else {
            // Anything but TRUE or FALSE must be a plain whole number. "1.5" is refused because
            // the dot is left over, and "-1" because the minus sign arrives as a token of its own.
            int n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size()) Fail("Invalid default '" + v + "'");
            value = zetdb::Variant(n);
          }
          table.defaults.emplace_back(first, value);
        } else {
          // The token that ends the options is left unread for the ")" or "," check below.
          break;
        }
      }
      defs.Add(first, ft, size, required);
    }
    if (in.Accept(")")) break;
    in.Expect(",");
  }
  table.rows = std::make_shared<zetdb::TMemoryTable>(defs);
  // The table is stored only after its whole statement was read, so a failure above adds nothing
  // for it. The key is computed before the assignment moves the name away.
  doc.tables[Upper(table.name)] = std::move(table);
}

}  // namespace

// A table component over one table of a document.
class TMemoryDocTable : public zetdb::TMemoryDataSet {
 public:
  // Registers with the database so that it can close this table and report its own destruction.
  TMemoryDocTable(TMemoryReceiptDatabase* database, std::string_view table, std::string_view index)
      : database_(database), table_(table), index_(index) {
    database_->Register(this);
  }
  ~TMemoryDocTable() override {
    Close();
    if (database_ != nullptr) database_->Unregister(this);
  }
  zet::AnsiString ClassName() const override { return "TMemoryDocTable"; }

  // Called from the database's destructor; afterwards the table no longer unregisters and refuses
  // to open.
  void DatabaseGone() { database_ = nullptr; }

 protected:
  void InternalOpen() override {
    if (database_ == nullptr) Fail("Database missing");
    // Opening a table opens its database on demand.
    if (!database_->Connected()) database_->Open();
    auto& tables = database_->Document()->tables;
    auto it = tables.find(Upper(table_));
    if (it == tables.end()) Fail("Table '" + table_ + "' does not exist");
    // Points into the document, which the database holds; its Close therefore closes the tables
    // before it lets the document go.
    data_ = &it->second;
    if (!index_.empty()) {
      auto ix = data_->indexes.find(Upper(index_));
      if (ix == data_->indexes.end()) zetdb::DatabaseErrorFmt(zetdb::msg::kIndexNotFound, {index_}, this);
      // The index name becomes its column list, such as "a;b", before the base class opens.
      SetIndexFieldNames(ix->second);
    }
    // The rows belong to the document, so components over the same table share them.
    AttachTable(data_->rows);
    TMemoryDataSet::InternalOpen();
  }

  void DoOnNewRecord() override {
    // Defaults go in before the base method runs, so whatever it does finds them set. A default
    // without a matching field is skipped.
    for (const auto& [name, value] : data_->defaults) {
      if (zetdb::TField* f = FindField(name)) f->SetValue(value);
    }
    TMemoryDataSet::DoOnNewRecord();
  }

 private:
  TMemoryReceiptDatabase* database_;
  zet::AnsiString table_;
  zet::AnsiString index_;
  const TMemoryDocTableData* data_ = nullptr;
};

TMemoryReceiptDatabase::TMemoryReceiptDatabase() = default;

TMemoryReceiptDatabase::~TMemoryReceiptDatabase() {
  Close();
  // Tables may outlive the database; clearing their pointer keeps their destructors from calling
  // Unregister on a dead object.
  for (TMemoryDocTable* t : tables_) t->DatabaseGone();
}

void TMemoryReceiptDatabase::Register(TMemoryDocTable* table) { tables_.push_back(table); }

void TMemoryReceiptDatabase::Unregister(TMemoryDocTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

void TMemoryReceiptDatabase::SetDatabaseFileName(const WideString& name) {
  // Setting the same name again keeps the connection; a different name closes it first, since the
  // open document belongs to the old name.
  if (name == file_name_) return;
  Close();
  file_name_ = name;
}

bool TMemoryReceiptDatabase::Exists() const { return Registry().count(file_name_) != 0; }

void TMemoryReceiptDatabase::Open() {
  if (Connected()) return;
  // An open connection has returned above, so FailOpen affects only new ones. It is not cleared
  // here, unlike the one-shot flags below.
  if (FailOpen) Fail("Cannot open file '" + zet::WideToAnsi(file_name_) + "'. Resource temporarily unavailable");
  auto it = Registry().find(file_name_);
  if (it == Registry().end()) {
    Fail("Database file '" + zet::WideToAnsi(file_name_) + "' does not exist");
  }
  // Shares ownership, so the document stays usable here even if the registry drops it.
  document_ = it->second;
}

void TMemoryReceiptDatabase::Close() {
  if (!Connected()) return;
  // The tables stay registered and can be opened again later.
  for (TMemoryDocTable* t : tables_) t->Close();
  document_.reset();
}

void TMemoryReceiptDatabase::CreateDatabase() {
  if (file_name_.empty()) Fail("Database file name missing");
  if (Exists()) Fail("Database file '" + zet::WideToAnsi(file_name_) + "' already exists");
  // Only registers an empty document; Open must still be called to connect.
  Registry()[file_name_] = std::make_shared<TMemoryDocument>();
}

void TMemoryReceiptDatabase::DeleteDatabase() {
  if (Connected()) Fail("Cannot perform this operation on an open database");
  if (Registry().erase(file_name_) == 0) {
    Fail("Cannot delete database file '" + zet::WideToAnsi(file_name_) + "'. No such file or directory");
  }
}

void TMemoryReceiptDatabase::ExecSQL(std::string_view script) {
  if (!Connected()) Fail("Cannot perform this operation on a closed database");
  if (FailNextScript) {
    // Cleared before the recursive call, which would otherwise take this branch again.
    FailNextScript = false;
    const std::size_t last = script.rfind("CREATE");
    // Runs all before the last "CREATE", then fails, as if the disk filled up midway: of two
    // statements the first table exists and the second does not. A script that starts with its
    // only "CREATE" runs nothing. The search is for upper case only.
    if (last != std::string_view::npos && last > 0) ExecSQL(script.substr(0, last));
    Fail("Cannot create file '" + zet::WideToAnsi(file_name_) + "'. No space left on device");
  }
  ScriptReader in(script);
  while (!in.AtEnd()) {
    if (in.Accept(";")) continue;
    in.Expect("CREATE");
    in.Expect("TABLE");
    CreateTable(in, *document_);
    // The semicolon may be missing after the last statement.
    if (!in.AtEnd()) in.Expect(";");
  }
}

// Leaves the document as it is; only the preconditions and the one-shot failure are played.
void TMemoryReceiptDatabase::CompactDatabase() {
  if (Connected()) Fail("Cannot perform this operation on an open database");
  if (!Exists()) Fail("Database file '" + zet::WideToAnsi(file_name_) + "' does not exist");
  if (FailNextCompact) {
    FailNextCompact = false;
    Fail("Cannot create file '" + zet::WideToAnsi(file_name_) + ".tmp'. No space left on device");
  }
}

bool TMemoryReceiptDatabase::IsNoRoom(const std::exception& e) const {
  // Matches the wording of the failures raised in ExecSQL and CompactDatabase, so those messages
  // must keep this phrase.
  return std::string_view(e.what()).find("No space left on device") != std::string_view::npos;
}

bool TMemoryReceiptDatabase::TableExists(std::string_view table) {
  // Connects as a side effect and stays connected; a missing document raises an error instead of
  // returning false.
  Open();
  return document_->tables.count(Upper(table)) != 0;
}

std::unique_ptr<TDataSet> TMemoryReceiptDatabase::NewTable(std::string_view table, std::string_view index) {
  // The names are not checked here: an unknown table or index fails when the table is opened.
  return std::make_unique<TMemoryDocTable>(this, table, index);
}

// Databases that are still connected keep their document, but Exists() turns false for them.
void TMemoryReceiptDatabase::ResetDocumentsForTesting() { Registry().clear(); }

}  // namespace zetapp
