// Reading and writing the client data set's file form.
#include "platform/dataset/cds_format.h"

#include <cmath>
#include <cstring>

#include "platform/text/crc32.h"
#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/memory_table.h"

namespace zetdb {
namespace {

// Turns a memory table into one checksummed byte string and back. Encoding builds the column and
// row bytes first, then puts a header with their size in front and a CRC behind. Decoding checks
// signature, version, sizes and CRC, reads the column definitions, builds an empty table from them
// and then fills in the rows. EncodeValue and DecodeValue must stay in step, since a value carries
// no type tag and is read by its column's type alone. Writer and Reader fix the byte order, and a
// Reader raises an error when its bytes run out.
constexpr size_t kHeaderSize = 24;
constexpr size_t kTrailerSize = 4;
// The smallest column entry: type, flags, size, precision, name length and
// a one-byte name.
constexpr uint64_t kMinColumnBytes = 13;
// A loaded table never takes more memory than this.
constexpr uint64_t kMaxTableBytes = uint64_t{2} << 30;
// A row of exactly 1,048,576 bytes still passes; the check refuses only larger ones.
constexpr int kMaxRecordSize = 1 << 20;

// Appends to a string the caller owns, which must outlive the writer. Wider integers are split
// into halves, low half first, so the output is little-endian on every host: U16(0x1234) appends
// 34 12.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }

 private:
  std::string& out_;
};

// Goes through memcpy because a value inside a row or buffer need not be aligned for T. The result
// is in host byte order; Writer does the conversion to file order.
template <typename T>
T Native(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void PutNative(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Cursor over a view it does not own, so the bytes must outlive it, as must the name used in its
// error messages.
class Reader {
 public:
  Reader(std::string_view bytes, std::string_view name) : s_(bytes), name_(name) {}

  // Callers go on without a return after calling this, so it has to leave by exception.
  [[noreturn]] void Fail(std::string_view reason) const {
    DatabaseErrorFmt("Client data set file '%s' is damaged (%s)", {name_, reason});
  }
  size_t Left() const { return s_.size() - pos_; }
  const uint8_t* Take(size_t n) {
    // Compares with what is left instead of adding n to pos_, so a huge n cannot wrap round and
    // pass.
    if (n > Left()) Fail("unexpected end of data");
    const auto* p = reinterpret_cast<const uint8_t*>(s_.data() + pos_);
    pos_ += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t U32() {
    // The low half is read in its own statement because the operands of | have no fixed evaluation
    // order, and two U16 calls in one expression could swap halves.
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
  }

 private:
  std::string_view s_;
  std::string_view name_;
  size_t pos_ = 0;
};

// The caller has already dealt with nulls and BLOBs and written the presence byte; only the value
// itself is appended here.
void EncodeValue(Writer& w, const TMemoryColumn& c, const TMemoryRow& row) {
  const uint8_t* p = row.data.data() + c.offset;
  switch (c.type) {
    case ftString: case ftFixedChar: case ftGuid: {
      // The text ends at its first zero byte or at data_size, whichever comes first, so padding is
      // not saved.
      const size_t n = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(c.data_size));
      w.U32(static_cast<uint32_t>(n));
      w.Bytes(p, n);
      break;
    }
    case ftWideString: case ftFixedWideChar: {
      // Here size counts UTF-16 units, hence the byte offset 2 * n. Testing the bound first keeps
      // a completely filled column from being read past its end.
      size_t n = 0;
      while (n < static_cast<size_t>(c.size) && Native<char16_t>(p + 2 * n) != 0) ++n;
      w.U32(static_cast<uint32_t>(n));
      for (size_t i = 0; i < n; ++i) w.U16(Native<char16_t>(p + 2 * i));
      break;
    }
    case ftSmallint: case ftWord: case ftBoolean:
      w.U16(Native<uint16_t>(p));
      break;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime:
      w.U32(Native<uint32_t>(p));
      break;
    case ftLargeint: case ftBCD: case ftFloat: case ftCurrency: case ftDateTime:
      w.U64(Native<uint64_t>(p));
      break;
    case ftTimeStamp:
      w.Bytes(p, kSQLTimeStampSize);  // already little-endian (date_time.h)
      break;
    case ftBytes:
      w.Bytes(p, static_cast<size_t>(c.size));
      break;
    case ftVarBytes: {
      // The slot starts with a 2-byte length. Capping it keeps the copy within the column: a
      // stored length of 12 in a 10-byte column writes 10.
      const size_t n = std::min<size_t>(Native<uint16_t>(p), static_cast<size_t>(c.size));
      w.U16(static_cast<uint16_t>(n));
      w.Bytes(p + 2, n);
      break;
    }
    default:
      break;
  }
}

// Reads what follows a presence byte of 1. Lengths are checked before bytes are copied into the
// row, and the null flag is left to the caller.
void DecodeValue(Reader& r, const TMemoryColumn& c, TMemoryRow& row) {
  if (c.blob_index >= 0) {
    const uint64_t n = r.U64();
    // Compared as 64 bits, before the cast to size_t could cut the length down on a 32-bit build.
    if (n > r.Left()) r.Fail("BLOB longer than the file");
    const uint8_t* p = r.Take(static_cast<size_t>(n));
    // A zero length leaves the slot as the new row has it; the encoder itself writes an empty BLOB
    // as absent.
    if (n > 0) {
      row.blobs[static_cast<size_t>(c.blob_index)] =
          std::make_shared<const std::string>(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    return;
  }
  uint8_t* p = row.data.data() + c.offset;
  switch (c.type) {
    case ftString: case ftFixedChar: case ftGuid: {
      const uint32_t n = r.U32();
      if (n > static_cast<uint32_t>(c.size)) r.Fail("text longer than its column");
      const uint8_t* src = r.Take(n);
      // EncodeValue stops at the first zero, so text with one inside would come back shorter after
      // the next save.
      if (std::memchr(src, 0, n) != nullptr) r.Fail("zero byte in text");
      std::memcpy(p, src, n);
      break;
    }
    case ftWideString: case ftFixedWideChar: {
      const uint32_t n = r.U32();
      if (n > static_cast<uint32_t>(c.size)) r.Fail("text longer than its column");
      for (uint32_t i = 0; i < n; ++i) {
        const char16_t u = r.U16();
        if (u == 0) r.Fail("zero unit in text");
        PutNative(p + 2 * i, u);
      }
      break;
    }
    case ftSmallint: case ftWord: case ftBoolean:
      PutNative(p, r.U16());
      break;
    case ftInteger: case ftAutoInc:
      PutNative(p, r.U32());
      break;
    case ftDate: {
      const int32_t day = static_cast<int32_t>(r.U32());
      // Day numbers start at 1, and the upper bound is the last day kMaxDateTime allows, shifted
      // by kDateDelta.
      if (day < 1 || day > kDateDelta + static_cast<int32_t>(kMaxDateTime)) r.Fail("date outside the calendar");
      PutNative(p, day);
      break;
    }
    case ftTime: {
      const int32_t ms = static_cast<int32_t>(r.U32());
      // Midnight is 0 and the last accepted value is kMSecsPerDay - 1.
      if (ms < 0 || ms >= kMSecsPerDay) r.Fail("time outside the day");
      PutNative(p, ms);
      break;
    }
    case ftLargeint: case ftBCD:
      PutNative(p, r.U64());
      break;
    case ftFloat: case ftCurrency: case ftDateTime: {
      const uint64_t bits = r.U64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      // Rejects NaN and the infinities before the calendar conversion below sees them.
      if (!std::isfinite(d)) r.Fail("number that is not finite");
      if (c.type == ftDateTime) {
        try {
          // Called only for the exception it raises on a value out of range; the result is dropped
          // and the original double is stored.
          MSecsToTimeStamp(d);
        } catch (const EConvertError&) {
          r.Fail("date and time outside the calendar");
        }
      }
      PutNative(p, d);
      break;
    }
    case ftTimeStamp: {
      const uint8_t* src = r.Take(kSQLTimeStampSize);
      try {
        // The conversion serves as a check only. The row receives the 16 bytes exactly as they
        // stand in the file.
        SQLTimeStampToDateTime(DecodeSQLTimeStamp(src));
      } catch (const EConvertError&) {
        r.Fail("time stamp outside the calendar");
      }
      std::memcpy(p, src, kSQLTimeStampSize);
      break;
    }
    case ftBytes:
      std::memcpy(p, r.Take(static_cast<size_t>(c.size)), static_cast<size_t>(c.size));
      break;
    case ftVarBytes: {
      const uint16_t n = r.U16();
      if (n > c.size) r.Fail("byte string longer than its column");
      // Rebuilds the slot layout EncodeValue reads: length in host order, then the bytes from
      // offset 2.
      PutNative(p, n);
      std::memcpy(p + 2, r.Take(n), n);
      break;
    }
    default:
      r.Fail("column of unknown type");
  }
}

}  // namespace

// Columns are written in table order and each row follows the same order, which is how the decoder
// matches values to columns without names.
std::string EncodeClientDataSet(const TMemoryTable& table) {
  const auto& cols = table.Columns();
  // The body is collected separately because the header in front of it records its size.
  std::string body;
  Writer b(body);
  for (const TMemoryColumn& c : cols) {
    if (c.name.size() > 0xFFFF) DatabaseErrorFmt("Field name '%s' is too long", {c.name});
    b.U8(c.type);
    b.U8(c.required ? 1 : 0);
    b.U32(static_cast<uint32_t>(c.size));
    b.U32(static_cast<uint32_t>(c.precision));
    b.U16(static_cast<uint16_t>(c.name.size()));
    b.Bytes(c.name.data(), c.name.size());
  }
  for (const auto& row : table.Rows()) {
    for (size_t i = 0; i < cols.size(); ++i) {
      const TMemoryColumn& c = cols[i];
      if (c.blob_index >= 0) {
        const TBlobValue& v = row->blobs[static_cast<size_t>(c.blob_index)];
        // A null BLOB and an empty one are both written as absent, so an empty one loads as null.
        if (!v || v->empty()) {
          b.U8(0);
        } else {
          b.U8(1);
          b.U64(v->size());
          b.Bytes(v->data(), v->size());
        }
      } else if (TMemoryTable::IsNull(*row, static_cast<int>(i))) {
        b.U8(0);
      } else {
        b.U8(1);
        EncodeValue(b, c, *row);
      }
    }
  }
  std::string out;
  Writer w(out);
  w.Bytes(kClientDataSetMagic, sizeof kClientDataSetMagic);
  w.U16(kClientDataSetVersion);
  w.U16(static_cast<uint16_t>(kHeaderSize));
  w.U32(static_cast<uint32_t>(cols.size()));
  w.U32(static_cast<uint32_t>(table.Rows().size()));
  w.U64(body.size());
  out += body;
  // The CRC is computed before U32 appends it, so it covers header and body but not itself.
  w.U32(zet::Crc32(out));
  return out;
}

// The order of the checks matters: each one makes the reads, subtractions or divisions after it
// valid.
std::shared_ptr<TMemoryTable> DecodeClientDataSet(std::string_view bytes, std::string_view name) {
  if (bytes.size() < sizeof kClientDataSetMagic ||
      std::memcmp(bytes.data(), kClientDataSetMagic, sizeof kClientDataSetMagic) != 0) {
    DatabaseErrorFmt("'%s' is not a client data set file", {name});
  }
  Reader header(bytes, name);
  if (bytes.size() < kHeaderSize + kTrailerSize) header.Fail("file too short");
  header.Take(4);
  const uint16_t version = header.U16();
  // Tested before the layout and the checksum, so a file of another version is reported as such
  // and not as damaged.
  if (version != kClientDataSetVersion) {
    DatabaseErrorFmt("Client data set file '%s' has format version %d, which this program cannot read",
                     {name, static_cast<int>(version)});
  }
  if (header.U16() != kHeaderSize) header.Fail("bad header size");
  const uint32_t column_count = header.U32();
  const uint32_t row_count = header.U32();
  const uint64_t body_size = header.U64();
  // The length check above keeps this subtraction from wrapping. Equality also means the body fits
  // in size_t when it is cast below.
  if (body_size != bytes.size() - kHeaderSize - kTrailerSize) header.Fail("file size does not match its header");
  const std::string_view covered = bytes.substr(0, bytes.size() - kTrailerSize);
  uint32_t stored_crc;
  {
    Reader t(bytes.substr(bytes.size() - kTrailerSize), name);
    stored_crc = t.U32();
  }
  if (zet::Crc32(covered) != stored_crc) header.Fail("checksum mismatch");

  Reader r(bytes.substr(kHeaderSize, static_cast<size_t>(body_size)), name);
  if (column_count == 0) r.Fail("no columns");
  // With a 130-byte body, for instance, at most 130 / 13 = 10 columns are possible, so a false
  // count is refused before the loop.
  if (column_count > body_size / kMinColumnBytes) r.Fail("more columns than the file can hold");
  if (column_count > static_cast<uint32_t>(kMaxMemoryTableColumns)) r.Fail("too many columns");

  TFieldDefs defs(nullptr);
  for (uint32_t i = 0; i < column_count; ++i) {
    const uint8_t type = r.U8();
    const uint8_t flags = r.U8();
    const uint32_t size = r.U32();
    const uint32_t precision = r.U32();
    const uint16_t name_len = r.U16();
    const uint8_t* name_bytes = r.Take(name_len);
    if ((flags & ~1u) != 0) r.Fail("unknown column flags");
    // The ordinal must be in range before it is cast to TFieldType.
    if (type >= kFieldTypeCount) r.Fail("unknown column type");
    // Larger values would turn negative when cast to int.
    if (size > 0x7FFFFFFF || precision > 0x7FFFFFFF) r.Fail("column size out of range");
    const zet::AnsiString col_name(reinterpret_cast<const char*>(name_bytes), name_len);
    if (col_name.empty() || col_name.find('\0') != zet::AnsiString::npos) r.Fail("bad column name");
    TFieldDef& d = defs.Add(col_name, static_cast<TFieldType>(type), static_cast<int>(size), (flags & 1) != 0);
    d.SetPrecision(static_cast<int>(precision));
  }
  // The row size is summed in 64 bits from the definitions, so a file
  // cannot make the table's construction overflow or allocate wide rows.
  const int64_t row_size = RowBlockSize(defs);
  if (row_size > kMaxRecordSize) r.Fail("rows too wide");
  std::shared_ptr<TMemoryTable> table;
  try {
    table = std::make_shared<TMemoryTable>(defs);
  } catch (const EDatabaseError& e) {
    // Raised again through the reader so that the message names the file as well as the reason.
    r.Fail(e.Message());
  }
  // Every value takes at least its presence byte: 100 bytes left and 4 columns allow 25 rows at
  // most. The column count is known not to be zero here.
  if (row_count > r.Left() / column_count) r.Fail("more rows than the file can hold");
  if (static_cast<uint64_t>(row_count) * static_cast<uint64_t>(table->RecordSize()) > kMaxTableBytes) {
    r.Fail("table too large to load");
  }
  const auto& cols = table->Columns();
  for (uint32_t n = 0; n < row_count; ++n) {
    std::shared_ptr<TMemoryRow> row = table->NewRow();
    for (size_t i = 0; i < cols.size(); ++i) {
      const uint8_t present = r.U8();
      if (present > 1) r.Fail("bad presence byte");
      // Nothing follows the byte for a null, and the column stays as NewRow made it.
      if (present == 0) continue;
      DecodeValue(r, cols[i], *row);
      // BLOB columns are skipped because their null state is the blob pointer, as the encoder
      // reads it.
      if (cols[i].blob_index < 0) TMemoryTable::SetNull(*row, static_cast<int>(i), false);
    }
    table->Insert(std::move(row), 0);
  }
  if (r.Left() != 0) r.Fail("data after the last row");
  return table;
}

}  // namespace zetdb
