// The in-memory table: layout from field definitions, rows, ordering.
#include "platform/dataset/memory_table.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_set>

#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_binary.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/field_factory.h"
#include "platform/dataset/field_string.h"
#include "platform/text/case_map.h"
#include "platform/text/collation.h"

namespace zetdb {
namespace {

// Turns field definitions into a fixed row layout and keeps rows of that layout in order. The
// constructor checks the definitions and gives each column either an offset in the row block or a
// BLOB index; row creation, null bits and comparison rely on that layout, which stays fixed
// afterwards. A row comes from NewRow, is filled by the caller and enters through Insert, which
// records it in both the ordered list and the id map, so every insertion or removal must update
// the two together.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  // Offsets are not aligned: after a one-byte bitmap an integer starts at byte 1, so the bytes are
  // copied out instead of read through a cast pointer.
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
int Cmp(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool IsBlobType(TFieldType type) {
  switch (type) {
    case ftBlob: case ftGraphic: case ftMemo: case ftFmtMemo: case ftWideMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return false;
  }
}

// Text slots include a terminator: size 10 takes 11 bytes as ftString and 22 as ftWideString. The
// range is tested before the addition, and a size outside it gives -1.
int ExchangeSize(TFieldType type, int size) {
  switch (type) {
    case ftString: case ftFixedChar: case ftGuid:
      return size >= 0 && size <= kMaxStringSize ? size + 1 : -1;
    case ftWideString: case ftFixedWideChar:
      return size >= 0 && size <= kMaxStringSize ? (size + 1) * 2 : -1;
    case ftSmallint: case ftWord: case ftBoolean:
      return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime:
      return 4;
    case ftLargeint: case ftFloat: case ftCurrency: case ftBCD: case ftDateTime:
      return 8;
    case ftTimeStamp:
      return 16;
    case ftBytes:
      return size >= 0 && size <= kMaxBytesSize ? size : -1;
    case ftVarBytes:
      return size >= 0 && size <= kMaxBytesSize ? size + 2 : -1;
    default:
      return IsBlobType(type) ? 0 : -1;
  }
}

// Adds up the same slots as the constructor but without its limits. An ftInteger and an ftString
// of size 10 need 1 + 4 + 11 = 16 bytes.
int64_t RowBlockSize(const TFieldDefs& defs) {
  const int n = defs.Count();
  int64_t size = (n + 7) / 8;
  for (int i = 0; i < n; ++i) {
    const TFieldDef& d = defs[i];
    const int data_size = ExchangeSize(d.DataType(), d.DataType() == ftGuid ? 38 : d.Size());
    if (data_size < 0) return -1;
    size += data_size;
  }
  return size;
}

TMemoryTable::TMemoryTable(const TFieldDefs& defs) {
  const int n = defs.Count();
  if (n > kMaxMemoryTableColumns) {
    DatabaseErrorFmt("A table holds at most %d columns, not %d", {kMaxMemoryTableColumns, n});
  }
  // One bit per column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2. BLOB columns
  // have a bit too.
  null_bytes_ = (n + 7) / 8;
  // Offsets add up in 64 bits and are checked against the bound before the
  // int fields take them.
  int64_t offset = null_bytes_;
  // Names compare without regard to case (SameName), which is equality of
  // the lower-case forms (collation.h): one hash look-up per column.
  std::unordered_set<zet::AnsiString> names;
  names.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TFieldDef& d = defs[i];
    if (d.Name().empty()) DatabaseError("Field name missing");
    if (!names.insert(zet::AnsiLowerCase(d.Name())).second) DatabaseErrorFmt(msg::kDuplicateFieldName, {d.Name()});
    if (!IsSupportedFieldType(d.DataType())) {
      DatabaseErrorFmt("Field '%s' is of an unknown type", {d.Name()});
    }
    TMemoryColumn c;
    c.name = d.Name();
    c.type = d.DataType();
    // A GUID column gets size 38, hence a 39-byte slot, whatever size was declared. RowBlockSize
    // makes the same substitution and must stay in step.
    c.size = d.DataType() == ftGuid ? 38 : d.Size();
    c.precision = d.Precision();
    c.required = d.Required();
    c.data_size = ExchangeSize(c.type, c.size);
    // ExchangeSize ignores the declared size of BCD and BLOB columns, so those sizes are checked
    // here.
    if (c.data_size < 0 || (c.type == ftBCD && (c.size < 0 || c.size > 4)) || (IsBlobType(c.type) && c.size < 0)) {
      DatabaseError(msg::kInvalidFieldSize);
    }
    if (IsBlobType(c.type)) {
      c.blob_index = blob_count_++;
    } else {
      // Tested before the cast below, so an offset that is stored fits an int. With ftInteger,
      // ftMemo and ftString of size 10, the offsets are 1, none and 5, and the record size is 16.
      if (offset + c.data_size > kMaxMemoryRowSize) {
        DatabaseErrorFmt("Records of this table would be larger than %d bytes", {kMaxMemoryRowSize});
      }
      c.offset = static_cast<int>(offset);
      offset += c.data_size;
    }
    columns_.push_back(std::move(c));
  }
  record_size_ = static_cast<int>(offset);
}

void TMemoryTable::FillFieldDefs(TFieldDefs& defs) const {
  defs.Clear();
  for (const TMemoryColumn& c : columns_) {
    TFieldDef& d = defs.Add(c.name, c.type, c.size, c.required);
    d.SetPrecision(c.precision);
  }
}

// The id is used up even if the row is never inserted. The block starts zeroed, then every
// column's null bit is set.
std::shared_ptr<TMemoryRow> TMemoryTable::NewRow() {
  auto row = std::make_shared<TMemoryRow>();
  row->id = next_id_++;
  row->data.assign(static_cast<size_t>(record_size_), 0);
  for (size_t i = 0; i < columns_.size(); ++i) SetNull(*row, static_cast<int>(i), true);
  row->blobs.resize(static_cast<size_t>(blob_count_));
  return row;
}

void TMemoryTable::Insert(std::shared_ptr<TMemoryRow> row, uint32_t before_id) {
  auto at = rows_.end();
  if (before_id != 0) {
    at = std::find_if(rows_.begin(), rows_.end(), [before_id](const auto& r) { return r->id == before_id; });
  }
  // Must come before the move below, which leaves `row` empty. The raw pointer survives growth of
  // rows_, because only the shared pointers move, not the rows.
  by_id_[row->id] = row.get();
  rows_.insert(at, std::move(row));
  ++change_count_;
}

TMemoryRow* TMemoryTable::Find(uint32_t id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

// Scans the list, since the map does not know positions. An unknown id leaves the change count
// alone.
bool TMemoryTable::Delete(uint32_t id) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [id](const auto& r) { return r->id == id; });
  if (it == rows_.end()) return false;
  by_id_.erase(id);
  rows_.erase(it);
  ++change_count_;
  return true;
}

// next_id_ is not reset, so ids handed out earlier do not come back.
void TMemoryTable::Clear() {
  rows_.clear();
  by_id_.clear();
  ++change_count_;
}

bool TMemoryTable::IsNull(const TMemoryRow& row, int column) {
  // Column 10 is bit 2 of byte 1.
  return (row.data[static_cast<size_t>(column / 8)] >> (column % 8) & 1) != 0;
}

// Changes only the bitmap. The value bytes stay, so whoever stores a value must also clear the
// bit.
void TMemoryTable::SetNull(TMemoryRow& row, int column, bool null) {
  uint8_t& b = row.data[static_cast<size_t>(column / 8)];
  const uint8_t bit = static_cast<uint8_t>(1u << (column % 8));
  b = null ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
}

int TMemoryTable::CompareColumn(int column, const TMemoryRow& a, const TMemoryRow& b) const {
  const TMemoryColumn& c = columns_[static_cast<size_t>(column)];
  if (c.blob_index >= 0) {
    const TBlobValue& x = a.blobs[static_cast<size_t>(c.blob_index)];
    const TBlobValue& y = b.blobs[static_cast<size_t>(c.blob_index)];
    // A missing BLOB and an empty one rank the same, and the null bitmap is not consulted for BLOB
    // columns.
    const bool xn = !x || x->empty(), yn = !y || y->empty();
    if (xn || yn) return Cmp(!xn, !yn);
    return Cmp(x->compare(*y), 0);
  }
  const bool an = IsNull(a, column), bn = IsNull(b, column);
  // The flags are negated so that null sorts first: null against a value is Cmp(false, true),
  // which is -1, and two nulls give 0.
  if (an || bn) return Cmp(!an, !bn);
  const uint8_t* x = a.data.data() + c.offset;
  const uint8_t* y = b.data.data() + c.offset;
  switch (c.type) {
    case ftString: case ftFixedChar: case ftGuid: {
      const auto* xs = reinterpret_cast<const char*>(x);
      const auto* ys = reinterpret_cast<const char*>(y);
      // strnlen stops at the terminator or at the end of the slot, so bytes left behind the text
      // do not affect the order.
      return zet::CompareAnsi(std::string_view(xs, strnlen(xs, static_cast<size_t>(c.data_size))),
                              std::string_view(ys, strnlen(ys, static_cast<size_t>(c.data_size))));
    }
    case ftWideString: case ftFixedWideChar: {
      auto text = [&](const uint8_t* p) {
        std::u16string s;
        for (int i = 0; i + 1 < c.data_size; i += 2) {
          const char16_t u = Load<char16_t>(p + i);
          if (u == 0) break;
          s.push_back(u);
        }
        return s;
      };
      return zet::CompareWide(text(x), text(y));
    }
    case ftSmallint: return Cmp(Load<int16_t>(x), Load<int16_t>(y));
    case ftWord: return Cmp(Load<uint16_t>(x), Load<uint16_t>(y));
    // Any nonzero word counts as true, so 1 and 65535 compare equal.
    case ftBoolean: return Cmp(Load<uint16_t>(x) != 0, Load<uint16_t>(y) != 0);
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return Cmp(Load<int32_t>(x), Load<int32_t>(y));
    case ftLargeint: case ftBCD: return Cmp(Load<int64_t>(x), Load<int64_t>(y));
    case ftFloat: case ftCurrency: case ftDateTime: return Cmp(Load<double>(x), Load<double>(y));
    case ftTimeStamp: {
      const TSQLTimeStamp p = DecodeSQLTimeStamp(x), q = DecodeSQLTimeStamp(y);
      // Tuples compare from left to right, so a later part matters only when all earlier ones are
      // equal.
      auto key = [](const TSQLTimeStamp& t) {
        return std::make_tuple(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Fractions);
      };
      return Cmp(key(p), key(q));
    }
    default: return Cmp(std::memcmp(x, y, static_cast<size_t>(c.data_size)), 0);
  }
}

}  // namespace zetdb
