// Metadata streams come from database files, so a damaged one must end in
// the engine's error and nothing else: every prefix of a valid stream, and
// many random mutations of valid streams, are loaded here (under the
// sanitizers in the test build). A load that succeeds must give definitions
// that save and load again to the same bytes.
//
// The default run takes 50,000 mutations (a few seconds under the
// sanitizers), shared by all streams; ZET_METADATA_FUZZ_ITERATIONS sets the
// number for a thorough run (a few hundred thousand, as before a release).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/containers/zor_bits_array.h"
#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "tests/engine/core/engine_service_fakes.h"
#include "tests/engine/core/metadata_test_util.h"

namespace {

using namespace zor;
using zortest::Load;
using zortest::Raised;
using zortest::Saved;

// Loads one kind of stream, and exercises what a load produced.
struct Subject {
  const char* name;
  std::string stream;
  std::set<int32_t> load_codes;  // every code a damaged stream may raise
  // Returns normally only if the stream loaded, was used and gave the same bytes on two saves in a
  // row; any other end leaves as an exception, and the tests judge the stream by its type and
  // code.
  std::function<void(const std::string&)> load_and_use;
};

// The returned function holds its own copy of use and builds a new T on each call, so no state
// passes from one damaged stream to the next. It compares two saves with each other, not with the
// input, because a mutated stream may load and still be written back differently.
template <class T>
std::function<void(const std::string&)> LoadAndResave(std::function<void(T&)> use = nullptr) {
  return [use](const std::string& bytes) {
    T object;
    Load(object, bytes);
    // The index list gives no use, and calling an empty std::function would throw
    // std::bad_function_call.
    if (use) use(object);
    const std::string once = Saved(object);
    T again;
    Load(again, once);
    // This is no EZORException, so the mutation test reports it as a failure and does not count it
    // as a refused stream.
    if (Saved(again) != once) throw std::logic_error("a loaded stream does not save to the same bytes");
  };
}

// Only the conversions to text may fail quietly here; an error from the offsets or the record
// sizes goes on to the caller.
void ReadDefaults(TZORFieldDefs& defs) {
  defs.RecalcFieldOffsets();
  defs.GetMemoryRecordBufferSize();
  defs.GetDiskRecordBufferSize();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TZORVariant& value = defs.GetDef(i)->DefaultValue();
    try {
      value.AsAnsiString();
      value.AsWideString();
    } catch (const EZORException&) {
      // A value that does not convert to text is the value's own error.
    }
  }
}

// Some defaults are texts, and SetDefaultValue needs the SQL services for a text, so a test must
// install them before it calls this.
std::string FieldListStream() {
  TZORFieldDefs defs;
  auto add = [&](const char* name, TZORAdvancedFieldType type, int32_t size) -> TZORFieldDef& {
    TZORFieldDef& def = defs.AddCreated();
    def.Name = name;
    // Count() already includes the new column, so the ids start at 1.
    def.ObjectID = defs.Count();
    def.SetFieldDefDataType(type, size);
    return def;
  };
  add("ID", aftAutoInc, 0).AutoincInitialValue = 100;
  TZORVariant text;
  text.SetAsAnsiString("abc");
  add("NAME", aftString, 40).SetDefaultValue(text);
  TZORVariant now;
  now.SetAsAnsiString("NOW");
  add("CREATED", aftDateTime, 0).SetDefaultValue(now);
  TZORFieldDef& photo = add("PHOTO", aftGraphic, 0);
  photo.BLOBCompressionAlgorithm = acaBZIP;
  photo.BLOBCompressionMode = 9;
  TZORVariant wide;
  // Five UTF-16 units, within the declared 12. The last is 0x20AC, so the high bytes are not all
  // zero.
  wide.SetAsWideString(u"\u00e9t\u00e9 \u20ac");
  add("NOTE", aftWideString, 12).SetDefaultValue(wide);
  TZORVariant price;
  price.SetAsDouble(9.95);
  add("PRICE", aftCurrency, 0).SetDefaultValue(price);
  return Saved(defs);
}

std::string IndexListStream() {
  TZORIndexDefs defs;
  TZORIndexDef& pk = defs.AddCreated();
  pk.Name = "PK";
  pk.ObjectID = 1;
  pk.Primary = pk.Unique = true;
  pk.AssignByNames({"ID"}, {"ASC"}, {"CASE"});
  TZORIndexDef& by_name = defs.AddCreated();
  by_name.Name = "BY_NAME";
  by_name.ObjectID = 2;
  by_name.AssignByNames({"NAME", "ID"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"});
  return Saved(defs);
}

// A primary key, a UNIQUE, a NOT NULL and a CHECK, so that cuts and mutations reach the reader of
// each. The two CHECK bounds differ in type, one an integer and one a text.
std::string ConstraintListStream() {
  TZORConstraintDefs defs;
  TZORConstraintDefPrimary& pk = defs.AddPK();
  pk.Name = "PK";
  pk.TableName = "T";
  pk.IndexName = "PK";
  pk.Columns = {{"ID", 1}};
  TZORConstraintDefUnique& unique = defs.AddUnique();
  unique.Name = "U";
  unique.Columns = {{"A", 2}, {"B", 3}};
  defs.AddNotNull().SetNames("NAME", "T", "");
  TZORConstraintDefCheck& check = defs.AddCheck();
  check.SetNames("AGE", "T", "");
  check.MinValue.SetAsInteger(0);
  check.MaxValue.SetAsAnsiString("150");
  return Saved(defs);
}

std::string BitsStream() {
  TZORBitsArray bits;
  // 37 is no multiple of 8, bit 36 is the last valid one, and bits 24 to 31 all stay clear.
  bits.SetSize(37);
  for (int bit : {0, 3, 8, 20, 36}) bits.SetBit(bit, true);
  return Saved(bits);
}

// Builds the streams anew on each call. When a reader gains a code for a stream that ends early,
// the code must be added to its set here, or the cut test fails.
std::vector<Subject> Subjects() {
  const std::set<int32_t> variant = {10183, 10184, 10185, 10186};
  std::set<int32_t> column = {10166, 10167, 10169, 10187, 10188, 10189, 10192, 10193, 10194,
                              30407, 30408, 30409, 30410, 30411};
  column.insert(variant.begin(), variant.end());
  std::set<int32_t> columns = column;
  // A list can also fail on its item count, which a single column does not have.
  columns.insert(10159);
  const std::set<int32_t> indexes = {10159, 10166, 10167, 10169, 10349, 10350, 10351, 10352,
                                     10353, 10358, 10359, 10360, 10361, 20168};
  std::set<int32_t> constraints = {10159, 10220, 30316, 10166, 10167, 10169};
  for (int32_t code = 10230; code <= 10238; ++code) constraints.insert(code);
  for (int32_t code = 10249; code <= 10257; ++code) constraints.insert(code);
  for (int32_t code = 30303; code <= 30312; ++code) constraints.insert(code);
  for (int32_t code : {30317, 30321, 30322}) constraints.insert(code);
  constraints.insert(variant.begin(), variant.end());

  return {
      {"column list", FieldListStream(), columns, LoadAndResave<TZORFieldDefs>(ReadDefaults)},
      {"index list", IndexListStream(), indexes, LoadAndResave<TZORIndexDefs>()},
      {"constraint list", ConstraintListStream(), constraints,
       LoadAndResave<TZORConstraintDefs>([](TZORConstraintDefs& defs) {
         for (int32_t i = 0; i < defs.Count(); ++i) {
           // The cast gives null for the other kinds, which have no bounds to read.
           if (auto* check = dynamic_cast<TZORConstraintDefCheck*>(defs.GetDef(i))) {
             try {
               check->MinValue.AsAnsiString();
               check->MaxValue.AsWideString();
             } catch (const EZORException&) {
             }
           }
         }
       })},
      {"bit array", BitsStream(), {10401, 10426, 10402},
       LoadAndResave<TZORBitsArray>([](TZORBitsArray& bits) {
         // Going from a rank to its bit and back must end at the same rank: with bits 0, 3, 8, 20
         // and 36 set, rank 2 leads to bit 8 and bit 8 back to 2.
         for (int32_t rank = 0; rank < bits.NonZeroBitCount(); ++rank) {
           if (bits.GetBitPositionByBitNo(bits.GetBitNoByBitPosition(rank)) != rank) {
             throw std::logic_error("rank and select disagree");
           }
         }
       })},
  };
}

TEST(MetadataStreams, EveryCutOfTheColumnFormNamesItsField) {
  TZORFieldDef def;
  def.Name = "ID";
  def.ObjectID = 1;
  def.SetFieldDefDataType(aftInteger, 0);
  const std::string stream = Saved(def);
  // Field sizes and load codes in stream order.
  const std::pair<int, int32_t> layout[] = {{1, 10166}, {2, 10167}, {4, 10169}, {1, 10187}, {1, 10188},
                                            {4, 10189}, {8, 30407}, {8, 30408}, {8, 30409}, {8, 30410},
                                            {1, 30411}, {1, 10183}, {1, 10184}};
  size_t cut = 0;
  // cut is the number of bytes kept, so the field it falls in is the first one incomplete. With 2
  // bytes the name "ID" is cut and the code is 10167; with 3 the id is missing and it is 10169.
  // The sizes add up to 48, the whole stream, which the last check confirms.
  for (const auto& [size, code] : layout) {
    for (int i = 0; i < size; ++i, ++cut) {
      TZORFieldDef loaded;
      EXPECT_EQ(Raised([&] { Load(loaded, stream.substr(0, cut)); }).NativeError(), code) << cut;
    }
  }
  EXPECT_EQ(cut, stream.size());
}

TEST(MetadataStreams, EveryCutOfAValidStreamRaisesItsError) {
  // Declared before the scope that installs it, so it is destroyed after that scope ends.
  zortest::FakeSQLServices sql;
  zortest::ScopedSQLServices installed(&sql);
  for (const Subject& subject : Subjects()) {
    SCOPED_TRACE(subject.name);
    subject.load_and_use(subject.stream);  // the whole stream is valid
    for (size_t cut = 0; cut < subject.stream.size(); ++cut) {
      // Raised gives code 0 when nothing is thrown, and no set contains 0, so a prefix that loads
      // fails the test too.
      const int32_t code = Raised([&] { subject.load_and_use(subject.stream.substr(0, cut)); }).NativeError();
      EXPECT_TRUE(subject.load_codes.count(code) > 0) << "cut " << cut << " raised " << code;
    }
  }
}

std::string Mutate(std::string bytes, std::mt19937& random) {
  // 255 and 256 each appear twice, once in hexadecimal, and so are drawn twice as often as the
  // others.
  static const int64_t kInteresting[] = {0, 1, -1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFFFFFF, INT32_MIN, 255, 256, 257};
  const int steps = 1 + static_cast<int>(random() % 3);
  for (int step = 0; step < steps; ++step) {
    // An earlier step may have emptied the string, and a remainder by zero is undefined.
    const size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (random() % 7) {
      case 0:
        if (!bytes.empty()) bytes[at] = static_cast<char>(random());
        break;
      case 1:
        if (!bytes.empty()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        break;
      case 2:
        // Only the low byte is kept here, so 0x100 writes 0 and 257 writes 1.
        if (!bytes.empty()) bytes[at] = static_cast<char>(kInteresting[random() % std::size(kInteresting)]);
        break;
      case 3: {
        const int64_t value = kInteresting[random() % std::size(kInteresting)];
        // Writes the value as a little-endian int32, the form of counts and sizes in the streams:
        // 0x100 becomes 00 01 00 00. Near the end only the bytes that fit are written.
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        break;
      }
      case 4:
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(random()));
        break;
      case 5:
        // erase stops at the end of the string, so fewer bytes than drawn may go.
        if (!bytes.empty()) bytes.erase(at, 1 + random() % 4);
        break;
      default:
        bytes.resize(at);
        break;
    }
  }
  return bytes;
}

TEST(MetadataStreams, RandomMutationsEndInTheEnginesError) {
  zortest::FakeSQLServices sql;
  zortest::ScopedSQLServices installed(&sql);
  int64_t iterations = 50000;
  // Text that is no number gives 0; then nothing runs, and the last check fails because 0 is not
  // greater than 0.
  if (const char* text = std::getenv("ZET_METADATA_FUZZ_ITERATIONS")) iterations = std::atoll(text);
  const std::vector<Subject> subjects = Subjects();
  // The seed is fixed and Mutate uses the generator's raw output, so runs repeat, and a longer run
  // starts with the mutations of a shorter one.
  std::mt19937 random(20240611);
  int64_t loaded = 0;
  for (int64_t i = 0; i < iterations; ++i) {
    // Takes the streams in turn: 50,000 mutations give each of the four 12,500.
    const Subject& subject = subjects[static_cast<size_t>(i) % subjects.size()];
    const std::string bytes = Mutate(subject.stream, random);
    try {
      subject.load_and_use(bytes);
      ++loaded;
    } catch (const EZORException&) {
      // The expected end of a damaged stream.
    } catch (const std::exception& e) {
      // FAIL leaves the test at once, with the failing bytes in hex so that the case can be
      // repeated.
      FAIL() << subject.name << ": " << e.what() << " for " << zortest::Hex(bytes);
    }
  }
  // Some mutations leave a valid stream (a changed id or name).
  EXPECT_GT(loaded, iterations / 100);
}

}  // namespace
