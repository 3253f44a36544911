// The table list's items are packed 272-byte records: a length-prefixed name
// in 256 bytes, then four int32 values. The length byte can say at most 255,
// so a stored name never reaches past its field.
#include "engine/storage/catalog/zor_table_list_file.h"

#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_disk_page_manager.h"

namespace zor {

namespace {

// Maps table names to table ids and the start pages of each table's files, as a list in memory
// that is stored whole in one internal file. OpenFile makes the handle that Load and Save need;
// adding, removing and renaming change memory only and last once Save has run. Names are cut to
// the storable length before they are stored or checked for duplicates, and Find ignores ASCII
// case.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only a to z and does not depend on the locale; other bytes, such as those of accented
    // letters, must match exactly.
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// Counts bytes, not characters, so a cut can fall inside a multi-byte character.
std::string CutName(const std::string& name) { return name.substr(0, TZORTableListItem::kMaxNameLength); }

}  // namespace

TZORTableListFile::TZORTableListFile(TZORDiskPageManager* page_manager) : page_manager_(page_manager) {}

TZORTableListFile::~TZORTableListFile() = default;

// Turns use of a closed file into an error that names the operation. Lookups do not come through
// here, as they need only the list.
TZORInternalDBTransactedAccessFile& TZORTableListFile::Handle(const char* operation) {
  if (handle_ == nullptr) {
    throw EZORException(err::kTransactedFileClosed, {std::string(operation)});
  }
  return *handle_;
}

int32_t TZORTableListFile::CreateFile() {
  // A temporary object creates the file, so handle_ is untouched and the returned page must be
  // kept for OpenFile.
  TZORInternalDBTransactedAccessFile file(page_manager_, ptTableList);
  file.CreateFile(kEngineSessionID);
  return file.StartPageNo();
}

void TZORTableListFile::OpenFile(int32_t start_page_no) {
  if (handle_ != nullptr) throw EZORException(err::kTableListFileAlreadyOpen);
  handle_ = std::make_unique<TZORInternalDBTransactedAccessFile>(page_manager_, ptTableList);
  handle_->OpenFile(start_page_no);
}

// Leaves table_list_ as it was; only the access to the file ends.
void TZORTableListFile::CloseFile() { handle_.reset(); }

void TZORTableListFile::Load() {
  auto& file = Handle("ReadFile");
  const int32_t size = file.GetSize(kEngineSessionID);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.ReadFile(kEngineSessionID, bytes.data(), size, true);
  // Built aside and moved in at the end, so a read that raises leaves the old list intact.
  std::vector<TZORTableListItem> list;
  // An incomplete record at the end is skipped: 600 bytes give two items and leave 56 unused.
  for (int32_t at = 0; at + TZORTableListItem::kSize <= size; at += TZORTableListItem::kSize) {
    const uint8_t* p = bytes.data() + at;
    TZORTableListItem item;
    // The length byte is unsigned, so the name ends at p + 255 at the latest, just before the
    // table id.
    item.TableName.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    item.TableID = ReadInt32(p + 256);
    item.MetaDataFilePageNo = ReadInt32(p + 260);
    item.MostUpdatedFilePageNo = ReadInt32(p + 264);
    item.LocksFilePageNo = ReadInt32(p + 268);
    list.push_back(std::move(item));
  }
  table_list_ = std::move(list);
}

void TZORTableListFile::Save() {
  auto& file = Handle("WriteFile");
  // The vector starts zeroed, so the space after a short name is stored as zeros.
  std::vector<uint8_t> bytes(table_list_.size() * TZORTableListItem::kSize);
  for (size_t i = 0; i < table_list_.size(); ++i) {
    uint8_t* p = bytes.data() + i * TZORTableListItem::kSize;
    const std::string name = CutName(table_list_[i].TableName);
    // The cast keeps the full length only because CutName has limited it.
    p[0] = static_cast<uint8_t>(name.size());
    std::memcpy(p + 1, name.data(), name.size());
    WriteInt32(p + 256, table_list_[i].TableID);
    WriteInt32(p + 260, table_list_[i].MetaDataFilePageNo);
    WriteInt32(p + 264, table_list_[i].MostUpdatedFilePageNo);
    WriteInt32(p + 268, table_list_[i].LocksFilePageNo);
  }
  file.WriteFile(kEngineSessionID, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
}

int32_t TZORTableListFile::Find(const std::string& table_name) const {
  for (size_t i = 0; i < table_list_.size(); ++i) {
    if (SameName(table_list_[i].TableName, table_name)) return static_cast<int32_t>(i);
  }
  return -1;
}

void TZORTableListFile::AddTable(int32_t table_id, const std::string& table_name, int32_t metadata_file_page_no,
                                 int32_t most_updated_file_page_no, int32_t locks_file_page_no) {
  // The name is compared as it will be stored.
  const std::string name = CutName(table_name);
  // Two long names that differ only beyond the cut count as the same table.
  if (Find(name) >= 0) throw EZORException(err::kTableListFileTableExists, {name});
  table_list_.push_back({name, table_id, metadata_file_page_no, most_updated_file_page_no, locks_file_page_no});
}

void TZORTableListFile::OpenTable(const std::string& table_name, int32_t& table_id, int32_t& metadata_file_page_no,
                                  int32_t& most_updated_file_page_no, int32_t& locks_file_page_no) const {
  const int32_t i = Find(table_name);
  // Raises before any output is assigned, so the caller's variables keep their values when the
  // table is missing.
  if (i < 0) throw EZORException(err::kTableListFileOpenTableNotFound, {table_name});
  const TZORTableListItem& item = table_list_[static_cast<size_t>(i)];
  table_id = item.TableID;
  metadata_file_page_no = item.MetaDataFilePageNo;
  most_updated_file_page_no = item.MostUpdatedFilePageNo;
  locks_file_page_no = item.LocksFilePageNo;
}

void TZORTableListFile::RemoveTable(const std::string& table_name) {
  const int32_t i = Find(table_name);
  if (i < 0) throw EZORException(err::kTableListFileRemoveTableNotFound, {table_name});
  // Later items move down by one, so an index obtained from Find does not outlive this call.
  table_list_.erase(table_list_.begin() + i);
}

void TZORTableListFile::RenameTable(const std::string& table_name, const std::string& new_table_name) {
  const int32_t i = Find(table_name);
  if (i < 0) throw EZORException(err::kTableListFileRenameTableNotFound, {table_name});
  // Two items of one name would leave the second one unreachable.
  const std::string name = CutName(new_table_name);
  const int32_t other = Find(name);
  // A match with the item itself is allowed, which lets a rename change only the case, such as
  // "orders" to "Orders".
  if (other >= 0 && other != i) throw EZORException(err::kTableListFileTableExists, {name});
  table_list_[static_cast<size_t>(i)].TableName = name;
}

bool TZORTableListFile::TableExists(const std::string& table_name) const { return Find(table_name) >= 0; }

void TZORTableListFile::GetTablesList(std::vector<std::string>& list) {
  // Reads the file again, so changes not yet saved are lost from table_list_. It runs before the
  // clear, so a failed load leaves the caller's list alone.
  Load();
  list.clear();
  for (const auto& item : table_list_) list.push_back(item.TableName);
}

}  // namespace zor
