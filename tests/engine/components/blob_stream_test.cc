// The component layer's BLOB streams: the local stream's mode checks and
// write failures, and the component stream's contract with its data set
// (start values per mode, the Modified flag, closing, notification, no
// local stream), against a data set stand-in that keeps one value.
#include <exception>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/base/zor_error_codes.h"
#include "engine/components/zor_blob_stream.h"
#include "engine/components/zor_local_blob_stream.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/storage/blobs/zor_compressed_blob_stream.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "tests/engine/doubles/zor_double_errors.h"

namespace zor {
namespace {

int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZORException& e) {
    return e.NativeError();
  }
  return 0;
}

// A local stream over a working copy of `value` with the given coding.
std::unique_ptr<TZORLocalBLOBStream> LocalStream(const std::string& value, TZORBLOBOpenMode mode,
                                                 TZORCompressionAlgorithm algorithm = acaZLIB) {
  auto container = std::make_unique<TZORMemoryStream>();
  TZORBLOBDescriptor descriptor;
  descriptor.BlockSize = 1000;
  descriptor.CompressionAlgorithm = algorithm;
  descriptor.CompressionMode = 6;
  auto working_copy = std::make_unique<TZORCompressedBLOBStream>(*container, descriptor, true);
  if (!value.empty()) working_copy->Write(value.data(), int32_t(value.size()));
  working_copy->Seek(0, soBeginning);
  return std::make_unique<TZORLocalBLOBStream>(std::move(working_copy), std::move(container), nullptr, mode, 1);
}

std::string Content(TZORStream& s) {
  std::string out(size_t(s.GetSize()), '\0');
  s.Seek(0, soBeginning);
  out.resize(size_t(s.Read(out.data(), int32_t(out.size()))));
  return out;
}

// The data set side: one stored value; a stream is closed as the cursor
// closes it (a written value becomes the stored one).
class DataSetStandIn : public TZORBLOBStreamOwner {
 public:
  bool IsReadOnly() const override { return read_only; }
  TZORLocalBLOBStream* OpenBlob(zetdb::TField&, TZORBLOBOpenMode mode) override {
    if (gone) return nullptr;
    open = LocalStream(mode == bomWrite ? std::string() : stored, mode, algorithm);
    return open.get();
  }
  void CloseBlob(zetdb::TField&) override {
    ++closes;
    if (open && open->OpenMode() != bomRead && open->Modified()) stored = Content(*open);
    open.reset();
  }
  void FieldChanged(zetdb::TField&) override {
    ++changes;
    if (notification_fails) throw EZORException(doubles::kFieldChangeRefused);
  }
  void HandleException(std::exception_ptr) noexcept override { ++handled; }

  std::string stored = "stored value";
  TZORCompressionAlgorithm algorithm = acaZLIB;
  bool read_only = false;
  bool gone = false;
  bool notification_fails = false;
  std::unique_ptr<TZORLocalBLOBStream> open;
  int closes = 0, changes = 0, handled = 0;
};

TEST(LocalBLOBStream, ReadStreamsRefuseWritesAndFailedContainersRaise) {
  auto reader = LocalStream("abc", bomRead);
  EXPECT_EQ(CodeOf([&] { reader->Write("x", 1); }), 10115);
  EXPECT_EQ(CodeOf([&] { reader->SetSize(0); }), 10116);
  EXPECT_EQ(Content(*reader), "abc");
  EXPECT_FALSE(reader->Modified());

  auto writer = LocalStream("abc", bomReadWrite);
  EXPECT_EQ(writer->Write("x", 0), 0);
  EXPECT_FALSE(writer->Modified()) << "writing nothing changes nothing";
  writer->Seek(0, soEnd);
  EXPECT_EQ(writer->Write("de", 2), 2);
  EXPECT_TRUE(writer->Modified());
  EXPECT_EQ(Content(*writer), "abcde");
  EXPECT_GT(writer->CompressedSize(), 0);

  // A working copy that takes fewer bytes than it is given.
  class Full : public TZORMemoryStream {
   public:
    int32_t Write(const void* buffer, int32_t count) override {
      return TZORMemoryStream::Write(buffer, std::min(count, 3));
    }
  };
  TZORLocalBLOBStream failing(std::make_unique<Full>(), std::make_unique<TZORMemoryStream>(), nullptr, bomWrite, 1);
  EXPECT_EQ(CodeOf([&] { failing.Write("abcdef", 6); }), err::kLocalBlobStreamShortWrite.Code);
}

TEST(BLOBStream, ModesStartValuesAndClosing) {
  zetdb::TBlobField field(nullptr);
  field.SetFieldName("DATA");
  DataSetStandIn data_set;
  {
    // bmReadWrite starts with the value; a stream only read changes
    // nothing and tells nobody.
    TZORBLOBStream s(field, data_set, zetdb::bmReadWrite);
    EXPECT_EQ(s.ReadAll(), "stored value");
  }
  EXPECT_EQ(data_set.closes, 1);
  EXPECT_FALSE(field.Modified());
  EXPECT_EQ(data_set.changes, 0);
  {
    // bmWrite starts empty even when the field has a value.
    TZORBLOBStream s(field, data_set, zetdb::bmWrite);
    EXPECT_EQ(s.Size(), 0);
    s.WriteAll("new value");
    EXPECT_GT(s.CompressedSize(), 0);
  }
  EXPECT_EQ(data_set.stored, "new value");
  EXPECT_TRUE(field.Modified());
  EXPECT_EQ(data_set.changes, 1);
  {
    // Setting the size to the size it has counts as a change.
    field.SetModified(false);
    TZORBLOBStream s(field, data_set, zetdb::bmReadWrite);
    s.SetSize(s.Size());
  }
  EXPECT_TRUE(field.Modified());
  EXPECT_EQ(data_set.changes, 2);
  {
    // A failing notification goes to the exception handler.
    data_set.notification_fails = true;
    TZORBLOBStream s(field, data_set, zetdb::bmWrite);
    s.WriteAll("x");
  }
  EXPECT_EQ(data_set.handled, 1);
  EXPECT_EQ(data_set.stored, "x");
}

// A seek or size change the working copy's container cannot hold is refused
// at once in every coding, as the framework's streams refuse a position:
// nothing moves, nothing is filled, the value stays.
TEST(BLOBStream, PositionsAndSizesTheContainerCannotHoldAreRefusedAtOnce) {
  zetdb::TBlobField field(nullptr);
  field.SetFieldName("DATA");
  for (TZORCompressionAlgorithm algorithm : {acaNone, acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(int(algorithm));
    DataSetStandIn data_set;
    data_set.algorithm = algorithm;
    {
      TZORBLOBStream s(field, data_set, zetdb::bmReadWrite);
      ASSERT_EQ(s.Seek(3, zetdb::soBeginning), 3);
      for (int64_t position : {INT64_MAX - 10, int64_t{1} << 40, int64_t{INT32_MAX} + 1}) {
        EXPECT_THROW(s.Seek(position, zetdb::soBeginning), zetdb::EStreamError) << position;
        EXPECT_EQ(s.Position(), 3);
      }
      for (int64_t size : {INT64_MAX, int64_t{1} << 40}) {
        EXPECT_NE(CodeOf([&] { s.SetSize(size); }), 0) << size;
      }
      EXPECT_EQ(s.Size(), 12);
    }
    EXPECT_EQ(data_set.stored, "stored value");
  }
}

TEST(BLOBStream, WithoutALocalStreamNothingIsWrittenAndTheWriterIsTold) {
  zetdb::TBlobField field(nullptr);
  field.SetFieldName("DATA");
  DataSetStandIn data_set;
  data_set.read_only = true;
  EXPECT_EQ(CodeOf([&] { TZORBLOBStream s(field, data_set, zetdb::bmWrite); }), 10106);
  EXPECT_EQ(CodeOf([&] { TZORBLOBStream s(field, data_set, zetdb::bmReadWrite); }), 10106);
  {
    TZORBLOBStream s(field, data_set, zetdb::bmRead);
    EXPECT_EQ(CodeOf([&] { s.Write("x", 1); }), 10115);
    EXPECT_EQ(CodeOf([&] { s.SetSize(0); }), 10116);
  }
  data_set.read_only = false;
  data_set.gone = true;
  data_set.closes = 0;
  {
    // The record is gone: reads find nothing, writes are refused.
    TZORBLOBStream s(field, data_set, zetdb::bmReadWrite);
    EXPECT_FALSE(s.HasLocalStream());
    char byte;
    EXPECT_EQ(s.Read(&byte, 1), 0);
    EXPECT_EQ(s.Seek(5, zetdb::soBeginning), 0);
    EXPECT_EQ(CodeOf([&] { s.Write("x", 1); }), err::kComponentBlobStreamClosed.Code);
    EXPECT_EQ(CodeOf([&] { s.SetSize(0); }), err::kComponentBlobStreamClosed.Code);
  }
  EXPECT_EQ(data_set.closes, 0);
  data_set.gone = false;
  {
    // A stream the cursor closed (ClearBLOBStreams) is empty afterwards.
    TZORBLOBStream s(field, data_set, zetdb::bmReadWrite);
    s.Seek(0, zetdb::soEnd);
    EXPECT_EQ(s.Write("!", 1), 1);
    s.Close();
    EXPECT_EQ(data_set.stored, "stored value!");
    EXPECT_EQ(CodeOf([&] { s.WriteAll("more"); }), err::kComponentBlobStreamClosed.Code);
  }
  EXPECT_EQ(data_set.closes, 1);
  EXPECT_EQ(data_set.stored, "stored value!");
}

}  // namespace
}  // namespace zor
