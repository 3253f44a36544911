// BLOB values through streams on every engine (disk, MEMORY, TEMP): values
// of 0, 1, page size - 1, page size, page size + 1 and 1 MB under each
// compression algorithm, and one of 5 MB, written, read, sought, cut and
// rewritten through the table's streams against a byte-string model; a
// stream closed but never posted leaves the stored value as it was; raw
// copies between columns of other codings read back equal and are stored
// in the target column's coding; a stream opened for reading refuses to
// write.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_memory.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/memory/zor_memory_database_data.h"
#include "engine/storage/temp/zor_temporary_database_data.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/storage/disk/disk_cursor_double.h"
#include "tests/engine/storage/scratch_cursor_double.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using storagetest::CodeOf;

// Column 0 is ID; columns 1..4 one BLOB column per coding.
struct Coding {
  const char* name;
  TZORCompressionAlgorithm algorithm;
  uint8_t mode;
};
const Coding kCodings[] = {{"BNONE", acaNone, 0}, {"BZLIB", acaZLIB, 6}, {"BBZIP", acaBZIP, 9}, {"BPPM", acaPPM, 4}};
constexpr int32_t kPageSize = 4096;

void BlobTableDefs(TZORFieldDefs& fields) {
  TZORFieldDef& id = fields.AddCreated();
  id.Name = "ID";
  id.SetFieldDefDataType(aftInteger, 0);
  for (const Coding& c : kCodings) {
    TZORFieldDef& def = fields.AddCreated();
    def.Name = c.name;
    def.SetFieldDefDataType(aftBlob, 0);
    def.BLOBCompressionAlgorithm = c.algorithm;
    def.BLOBCompressionMode = c.mode;
    def.BLOBBlockSize = 65536;
  }
}

// Text that compresses, so the coders have work and stay quick.
std::string Bytes(std::mt19937& rng, size_t n) {
  static const char* const kWords[] = {"Zettelon ", "receipt ", "amount ", "total ", "VAT ", "42.50 ", "\n"};
  std::string s;
  s.reserve(n);
  while (s.size() < n) s += kWords[rng() % 7];
  s.resize(n);
  if (n > 0) s[rng() % n] = char(rng());
  return s;
}

// One engine's table "B" and a cursor on it.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* Name() const = 0;
  virtual TZORTableCursorDouble& Cursor() = 0;
  // TEMP tables are never updated.
  virtual bool Updates() const { return true; }
};

class DiskEngine : public Engine {
 public:
  DiskEngine() {
    const std::string path = (dir_ / "blobs.zdb").string();
    for (int pass = 0; pass < 2; ++pass) {
      data_ = std::make_unique<TZORDiskDatabaseData>(time_);
      data_->DatabaseName = path;
      data_->PageSize = kPageSize;
      data_->PageCountInExtent = 8;
      data_->MaxSessionCount = 2;
      if (pass == 0) data_->CreateDatabase();
    }
    session_ = std::make_unique<TZORDiskSessionDouble>(data_.get());
    data_->ConnectSession(*session_);
    {
      TZORDiskCursorDouble creator(data_.get(), "B", session_.get(), false);
      TZORFieldDefs fields;
      BlobTableDefs(fields);
      creator.CreateTable(fields, TZORIndexDefs(), TZORConstraintDefs());
    }
    data_->FreeTableData(data_->TableDataList().back().get());
    cursor_ = std::make_unique<TZORDiskCursorDouble>(data_.get(), "B", session_.get());
  }
  ~DiskEngine() override {
    cursor_.reset();
    data_->DisconnectSession(*session_);
  }
  const char* Name() const override { return "disk"; }
  TZORTableCursorDouble& Cursor() override { return *cursor_; }

 private:
  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::unique_ptr<TZORDiskDatabaseData> data_;
  std::unique_ptr<TZORDiskSessionDouble> session_;
  std::unique_ptr<TZORDiskCursorDouble> cursor_;
};

template <class Database>
class ScratchEngine : public Engine {
 public:
  explicit ScratchEngine(const char* name) : name_(name) {
    {
      TZORScratchCursorDouble creator(&data_, "B", &session_, false);
      TZORFieldDefs fields;
      BlobTableDefs(fields);
      creator.CreateTable(fields, TZORIndexDefs(), TZORConstraintDefs());
    }
    cursor_ = std::make_unique<TZORScratchCursorDouble>(&data_, "B", &session_);
  }
  const char* Name() const override { return name_; }
  TZORTableCursorDouble& Cursor() override { return *cursor_; }
  bool Updates() const override { return std::is_same_v<Database, TZORMemoryDatabaseData>; }

 private:
  const char* name_;
  Database data_;
  TZORScratchSessionDouble session_{&data_};
  std::unique_ptr<TZORScratchCursorDouble> cursor_;
};

std::unique_ptr<Engine> MakeEngine(int which) {
  if (which == 0) return std::make_unique<DiskEngine>();
  if (which == 1) return std::make_unique<ScratchEngine<TZORMemoryDatabaseData>>("MEMORY");
  return std::make_unique<ScratchEngine<TZORTemporaryDatabaseData>>("TEMP");
}

// --- Reading and writing through the cursor's streams ------------------------------------

std::string ReadAll(TZORStream& s) {
  std::string out(size_t(s.GetSize()), '\0');
  s.Seek(0, soBeginning);
  size_t done = 0;
  while (done < out.size()) {
    const int32_t got = s.Read(out.data() + done, int32_t(std::min<size_t>(out.size() - done, 70000)));
    if (got <= 0) break;
    done += size_t(got);
  }
  out.resize(done);
  return out;
}

void Append(TZORStream& s, const std::string& bytes) {
  s.Seek(0, soEnd);
  size_t done = 0;
  while (done < bytes.size()) {
    const auto n = int32_t(std::min<size_t>(bytes.size() - done, 90001));
    ASSERT_EQ(s.Write(bytes.data() + done, n), n);
    done += size_t(n);
  }
}

// The value of a column of the record the cursor stands on.
std::string StoredValue(TZORTableCursorDouble& c, int32_t field_no) {
  EXPECT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  TZORStream* s = c.OpenBlobStream(field_no, bomRead, false);
  const std::string value = ReadAll(*s);
  c.InternalCloseBLOB(field_no);
  return value;
}

void StandOn(TZORTableCursorDouble& c, const TZORPageItemID& id) {
  c.CurrentRecordID = id;
  c.FirstPosition = c.LastPosition = false;
}

// Inserts a record whose column takes `value` through a write stream.
TZORPageItemID InsertThroughStream(TZORTableCursorDouble& c, int32_t id, int32_t field_no, const std::string& value) {
  c.InternalInitRecord(c.CurrentRecordBuffer, true);
  TZORVariant v;
  v.SetAsInteger(id);
  c.SetFieldValue(v, 0, true);
  Append(*c.OpenBlobStream(field_no, bomWrite, true), value);
  c.InternalCloseBLOB(field_no);
  std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
  c.InternalPost(true);
  EXPECT_EQ(c.ErrorCode, TZORCursorError::Ok);
  return c.CurrentRecordID;
}

// Random reads at random places of an open stream against the model.
void ExpectReadsAgree(TZORStream& s, const std::string& model, std::mt19937& rng) {
  ASSERT_EQ(s.GetSize(), int64_t(model.size()));
  for (int i = 0; i < 6; ++i) {
    const int64_t at = model.empty() ? 0 : int64_t(rng() % (model.size() + 1));
    const auto want = int32_t(rng() % 20000);
    const TSeekOrigin origin = TSeekOrigin(rng() % 3);
    const int64_t offset = origin == soBeginning ? at : origin == soEnd ? at - int64_t(model.size()) : at - s.Position();
    ASSERT_EQ(s.Seek(offset, origin), at);
    std::string got(size_t(want), '\0');
    got.resize(size_t(std::max(s.Read(got.data(), want), 0)));
    ASSERT_EQ(got, model.substr(size_t(at), size_t(want)));
  }
}

class TableBlobStreamTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { EngineInit(); }
};

// Every size under every coding: inserted through a stream, read back and
// sought through another; then cut and rewritten (as a new record where
// the engine does not update); then a rewrite closed but cancelled.
TEST_P(TableBlobStreamTest, ValuesOfEverySizeAndCodingAgreeWithTheModel) {
  std::unique_ptr<Engine> engine = MakeEngine(GetParam());
  SCOPED_TRACE(engine->Name());
  TZORTableCursorDouble& c = engine->Cursor();
  std::mt19937 rng(109 + GetParam());
  const size_t sizes[] = {0, 1, kPageSize - 1, kPageSize, kPageSize + 1, 1 << 20};
  int32_t next_id = 1;
  for (int32_t column = 1; column <= 4; ++column) {
    for (size_t size : sizes) {
      SCOPED_TRACE(std::string(kCodings[column - 1].name) + " " + std::to_string(size));
      std::string model = Bytes(rng, size);
      const TZORPageItemID id = InsertThroughStream(c, next_id++, column, model);
      StandOn(c, id);
      ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
      ASSERT_NO_FATAL_FAILURE(ExpectReadsAgree(*c.OpenBlobStream(column, bomRead, false), model, rng));
      c.InternalCloseBLOB(column);

      // Cut somewhere and append: the stream and the model change alike.
      StandOn(c, id);
      ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
      TZORStream* s = c.OpenBlobStream(column, bomReadWrite, !engine->Updates());
      if (!engine->Updates()) Append(*s, model);  // a TEMP insert starts empty
      const size_t cut = model.empty() ? 0 : rng() % model.size();
      s->SetSize(int64_t(cut));
      model.resize(cut);
      const std::string tail = Bytes(rng, 1 + rng() % 5000);
      ASSERT_NO_FATAL_FAILURE(Append(*s, tail));
      model += tail;
      if (cut > 0 && column > 1) {
        // Inside a compressed value a write is refused and changes nothing.
        s->Seek(0, soBeginning);
        EXPECT_EQ(CodeOf([&] { s->Write("x", 1); }), err::kBlobStreamWriteInsideValue.Code);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectReadsAgree(*s, model, rng));
      c.InternalCloseBLOB(column);
      std::memcpy(c.EditBuffer(), c.CurrentRecordBuffer, size_t(c.RecordBufferSize()));
      TZORPageItemID rewritten = id;
      if (engine->Updates()) {
        c.InternalPost(false);
      } else {
        TZORVariant v;
        v.SetAsInteger(next_id++);
        c.SetFieldValue(v, 0, true, c.EditBuffer());
        c.InternalPost(true);
        rewritten = c.CurrentRecordID;
      }
      ASSERT_EQ(c.ErrorCode, TZORCursorError::Ok);
      StandOn(c, rewritten);
      ASSERT_EQ(StoredValue(c, column), model);

      // A rewrite that is closed into the record but never posted.
      StandOn(c, rewritten);
      ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
      s = c.OpenBlobStream(column, bomWrite, false);
      ASSERT_NO_FATAL_FAILURE(Append(*s, "abandoned"));
      c.InternalCloseBLOB(column);
      c.InternalCancel(false);
      StandOn(c, rewritten);
      ASSERT_EQ(StoredValue(c, column), model);
    }
  }
  // One value of 5 MB.
  const std::string large = Bytes(rng, 5 << 20);
  const TZORPageItemID id = InsertThroughStream(c, next_id++, 2, large);
  StandOn(c, id);
  ASSERT_EQ(StoredValue(c, 2), large);
}

// A stream opened for reading refuses to write or to change its size;
// values in columns without a value read as empty.
TEST_P(TableBlobStreamTest, AReadStreamRefusesToWrite) {
  std::unique_ptr<Engine> engine = MakeEngine(GetParam());
  SCOPED_TRACE(engine->Name());
  TZORTableCursorDouble& c = engine->Cursor();
  std::mt19937 rng(5);
  const TZORPageItemID id = InsertThroughStream(c, 1, 2, "value");
  StandOn(c, id);
  ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
  TZORStream* s = c.OpenBlobStream(2, bomRead, false);
  EXPECT_EQ(CodeOf([&] { s->Write("x", 1); }), 10115);
  EXPECT_EQ(CodeOf([&] { s->SetSize(0); }), 10116);
  EXPECT_FALSE(s->Modified());
  c.InternalCloseBLOB(2);
  ASSERT_EQ(StoredValue(c, 2), "value");
  StandOn(c, id);
  EXPECT_EQ(StoredValue(c, 3), "") << "a NULL column reads as an empty value";
}

INSTANTIATE_TEST_SUITE_P(Engines, TableBlobStreamTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(info.param == 0 ? "Disk" : info.param == 1 ? "Memory" : "Temp"); });

// Raw copies between columns and engines of other codings: the value is
// coded again for the target column and reads back equal there.
TEST(TableBlobRawCopy, AValueIsStoredInTheTargetColumnsCoding) {
  EngineInit();
  std::mt19937 rng(3);
  const std::string value = Bytes(rng, 300000);
  std::vector<std::unique_ptr<Engine>> engines;
  for (int which = 0; which < 3; ++which) engines.push_back(MakeEngine(which));
  int32_t next_id = 1;
  for (int from = 0; from < 3; ++from) {
    for (int32_t from_column = 1; from_column <= 4; ++from_column) {
      TZORTableCursorDouble& source = engines[size_t(from)]->Cursor();
      const TZORPageItemID source_id = InsertThroughStream(source, next_id++, from_column, value);
      const int to = (from + 1) % 3;
      const int32_t to_column = from_column % 4 + 1;
      SCOPED_TRACE(std::string(engines[size_t(from)]->Name()) + "." + kCodings[from_column - 1].name + " -> " +
                   engines[size_t(to)]->Name() + "." + kCodings[to_column - 1].name);
      StandOn(source, source_id);
      ASSERT_EQ(source.GetRecordBuffer(grmCurrent), grrOK);
      TZORPartialTemporaryBLOBDescriptor descriptor;
      void* data = nullptr;
      source.TableData().GetDirectBlobData(source, from_column, source.CurrentRecordBuffer, descriptor, data);
      EXPECT_EQ(descriptor.CompressionAlgorithm, kCodings[from_column - 1].algorithm);

      TZORTableCursorDouble& target = engines[size_t(to)]->Cursor();
      target.InternalInitRecord(target.CurrentRecordBuffer, true);
      TZORVariant v;
      v.SetAsInteger(next_id++);
      target.SetFieldValue(v, 0, true);
      target.TableData().SetDirectBlobData(target, to_column, target.CurrentRecordBuffer, descriptor, data);
      source.TableData().FreeDirectBlobData(source, from_column, source.CurrentRecordBuffer, descriptor, data);
      std::memcpy(target.EditBuffer(), target.CurrentRecordBuffer, size_t(target.RecordBufferSize()));
      target.InternalPost(true);
      ASSERT_EQ(target.ErrorCode, TZORCursorError::Ok);
      const TZORPageItemID target_id = target.CurrentRecordID;
      StandOn(target, target_id);
      ASSERT_EQ(StoredValue(target, to_column), value);
      StandOn(target, target_id);
      ASSERT_EQ(target.GetRecordBuffer(grmCurrent), grrOK);
      TZORPartialTemporaryBLOBDescriptor stored;
      target.TableData().GetDirectBlobData(target, to_column, target.CurrentRecordBuffer, stored, data);
      EXPECT_EQ(stored.CompressionAlgorithm, kCodings[to_column - 1].algorithm);
      EXPECT_EQ(stored.UncompressedSize, int64_t(value.size()));
      if (kCodings[to_column - 1].algorithm == acaNone)
        EXPECT_EQ(stored.CompressedSize, int64_t(value.size()));
      else
        EXPECT_LT(stored.CompressedSize, int64_t(value.size()) / 2);
      target.TableData().FreeDirectBlobData(target, to_column, target.CurrentRecordBuffer, stored, data);
    }
  }
}

}  // namespace
}  // namespace zor
