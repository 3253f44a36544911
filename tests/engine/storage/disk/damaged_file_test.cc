// Damaged plain database files: a file with a table of records and two
// indexes is damaged at one place at a time (a flipped bit or a random byte)
// and read back in full: physical order, both index orders, the record
// count and record numbers. No read may crash or hang; each ends in the
// engine's error or shows what the file held, except where the damage hit a
// place no check can see.
//
// Plain pages carry no checksum: a stored value itself (a column of a
// record, a key or record id of a table index) cannot be told from a
// change. The structure around the values can, as far as it does not need
// the collation that wrote the keys:
//   - a data page's slot bitmap (no slot beyond the last, and the number of
//     records it marks equals what the record-page index lists for it);
//   - the record-page index: ascending page numbers, counts between 1 and
//     the slots of a page, and counts adding up to the stored record count;
//   - any index page's header, its links to its siblings, its root flag, no
//     entry twice, and child page numbers that are not negative.
// DamagedStructureNeverPassesSilently damages only that structure and
// allows no silent result; AnyDamagedByteIsCaughtOrInAKnownBlindSpot
// damages any byte of a table's pages and allows silent results only in the
// blind spots named there.
//
// ZET_DAMAGED_FILES (default 80) sets the damaged copies per run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/values/zor_variant.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

using disktest::AddField;
using disktest::AddIndex;

constexpr int32_t kPageSize = 1024;
constexpr int kRecords = 240;

int DamagedFileCount() {
  const char* text = std::getenv("ZET_DAMAGED_FILES");
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : 80;
}

struct Row {
  int32_t id = 0;
  std::string name, note;
  bool operator==(const Row&) const = default;
};

// What a reader sees of the table.
struct View {
  std::vector<Row> physical;
  std::vector<Row> by_name;
  std::vector<Row> by_id_desc;
  int64_t count = 0;
  std::vector<Row> by_rec_no;
  bool operator==(const View&) const = default;
};

Row CurrentRow(TZORDiskCursorDouble& cursor) {
  TZORVariant id, name, note;
  cursor.ReadColumn(0, id);
  cursor.ReadColumn(1, name);
  cursor.ReadColumn(2, note);
  return {id.AsInteger(), name.AsAnsiString(), note.AsAnsiString()};
}

std::optional<std::vector<Row>> Scan(TZORDiskCursorDouble& cursor, const char* index) {
  cursor.UseIndex(index);
  cursor.InternalFirst();
  std::vector<Row> rows;
  for (;;) {
    const TZORGetRecordResult result = cursor.GetRecordBuffer(grmNext);
    if (result == grrEOF) return rows;
    if (result != grrOK || rows.size() > 4 * kRecords) return std::nullopt;
    rows.push_back(CurrentRow(cursor));
  }
}

// The whole table, or nullopt when a read reported an error.
std::optional<View> ReadBack(const std::string& path, zet::FakeTime& time) {
  auto c = disktest::Connect(path, time, false);
  TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
  View view;
  auto physical = Scan(cursor, "");
  auto by_name = Scan(cursor, "BY_NAME");
  auto by_id = Scan(cursor, "BY_ID_DESC");
  if (!physical || !by_name || !by_id) return std::nullopt;
  view.physical = *physical;
  view.by_name = *by_name;
  view.by_id_desc = *by_id;
  cursor.UseIndex("");
  view.count = cursor.GetRecordCount();
  for (int64_t rec_no = 1; rec_no <= view.count && rec_no <= kRecords; rec_no += 37) {
    cursor.SetRecNo(rec_no);
    if (cursor.GetRecordBuffer(grmCurrent) != grrOK || cursor.GetRecNo() != rec_no) return std::nullopt;
    view.by_rec_no.push_back(CurrentRow(cursor));
  }
  return view;
}

enum class Outcome { kError, kSame, kSilent };

Outcome Classify(const std::string& path, zet::FakeTime& time, const View& reference) {
  try {
    const std::optional<View> view = ReadBack(path, time);
    if (!view) return Outcome::kError;
    return *view == reference ? Outcome::kSame : Outcome::kSilent;
  } catch (const EZORException&) {
    return Outcome::kError;
  }
}

const uint8_t* PageOf(const std::string& file, int32_t page) {
  return reinterpret_cast<const uint8_t*>(file.data()) + 380 + size_t(page) * kPageSize;
}
const uint8_t* DataOf(const std::string& file, int32_t page) { return PageOf(file, page) + kDiskPageHeaderSize; }
int32_t PageTypeOf(const std::string& file, int32_t page) {
  return ReadUInt16(PageOf(file, page) + page_header::kPageType);
}
int32_t PageCountOf(const std::string& file) { return ReadInt32(reinterpret_cast<const uint8_t*>(file.data()) + 30); }

// Where a damaged byte lies: a page and an offset in it.
struct Place {
  int32_t page = 0;
  int32_t offset = 0;
};

// Index pages: key size 4 is the record-page index; other sizes are table
// indexes (5 for BY_ID_DESC, 23 for BY_NAME).
bool IsTableIndexPage(const std::string& file, int32_t page) {
  return PageTypeOf(file, page) == ptTableIndex && ReadUInt16(DataOf(file, page) + 12) != 4;
}

// The blind spots: places whose damage can look like a change of a value.
//   - a key or record id of a table-index leaf entry (it may name another
//     live record, or put a record under another key);
//   - the entry count of a table-index page (entries vanish from the end, or
//     stale ones after the count come back);
//   - a child page number of a table-index node (it may name another page
//     of the same level);
//   - in an occupied record slot, the null flags, or a column that no index
//     holds (NOTE).
std::string BlindSpot(const std::string& file, const Place& place, int32_t slots, int32_t record_size,
                      int32_t first_column, int32_t note_offset, int32_t note_size) {
  const int32_t data_offset = place.offset - kDiskPageHeaderSize;
  if (data_offset < 0) return "";
  if (IsTableIndexPage(file, place.page)) {
    const uint8_t* d = DataOf(file, place.page);
    if (data_offset == 14 || data_offset == 15) return "table-index entry count";
    if (data_offset >= 18) return d[1] == 1 ? "table-index leaf entry" : "table-index child";
    return "";
  }
  if (PageTypeOf(file, place.page) == ptTableRecord) {
    const int32_t bitmap = (slots + 7) / 8;
    const int32_t in_slots = data_offset - bitmap;
    if (in_slots < 0 || in_slots >= slots * record_size) return "";
    const int32_t slot = in_slots / record_size, at = in_slots % record_size;
    const bool occupied = (DataOf(file, place.page)[slot / 8] >> (slot % 8)) & 1;
    if (occupied && at < first_column) return "null flags";
    if (occupied && at >= note_offset && at < note_offset + note_size) return "unindexed column";
  }
  return "";
}

class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit();
    disktest::NewDatabaseData(path_, time_, kPageSize)->CreateDatabase();
    auto c = disktest::Connect(path_, time_, false);
    TZORFieldDefs fields;
    TZORIndexDefs indexes;
    AddField(fields, "ID", aftInteger);
    AddField(fields, "NAME", aftString, 20);
    AddField(fields, "NOTE", aftString, 8);
    AddIndex(indexes, "BY_NAME", "NAME");
    AddIndex(indexes, "BY_ID_DESC", "ID", true);
    disktest::CreateTable(*c, "T", fields, indexes);
    TZORDiskCursorDouble cursor(c->data.get(), "T", c->session.get());
    std::mt19937 random(5);
    for (int32_t id = 0; id < kRecords + kRecords / 5; ++id) {
      TZORVariant v_id, v_name, v_note;
      v_id.SetAsInteger(id);
      char text[16];
      std::snprintf(text, sizeof text, "N%05u", static_cast<unsigned>(random() % 100000));
      v_name.SetAsAnsiString(text);
      std::snprintf(text, sizeof text, "n%04d", id);
      v_note.SetAsAnsiString(text);
      ASSERT_TRUE(cursor.InsertRow({&v_id, &v_name, &v_note}));
    }
    // Deletes leave free slots (with old bytes) among the occupied ones.
    cursor.UseIndex("");
    cursor.InternalFirst();
    int deleted = 0;
    while (deleted < kRecords / 5 && cursor.GetRecordBuffer(grmNext) == grrOK) {
      if (CurrentRow(cursor).id % 6 == 3) {
        ASSERT_TRUE(cursor.DeleteCurrentRow());
        ++deleted;
      }
    }
    const TZORDiskTableData& table = cursor.Table();
    slots_ = table.DiskRecordManager()->MaxRecordsOnPage();
    record_size_ = table.DiskRecordManager()->DiskRecordBufferSize();
    first_column_ = table.FieldManager()->FieldDefs.GetDef(0)->DiskOffset();
    note_offset_ = table.FieldManager()->FieldDefs.GetDef(2)->DiskOffset();
    note_size_ = record_size_ - note_offset_;
  }

  // Damages `trials` copies at places `pick` chooses (nullopt: try again)
  // and gives the places whose damage went unnoticed.
  std::vector<Place> SilentPlaces(int trials, uint32_t seed,
                                  const std::function<std::optional<Place>(const std::string&, std::mt19937&)>& pick,
                                  int& errors) {
    const std::string original = zettest::ReadFile(path_);
    const std::optional<View> reference = ReadBack(path_, time_);
    EXPECT_TRUE(reference.has_value());
    std::mt19937 random(seed);
    std::vector<Place> silent;
    errors = 0;
    for (int trial = 0; trial < trials;) {
      const std::optional<Place> place = pick(original, random);
      if (!place) continue;
      std::string damaged = original;
      const size_t at = 380 + size_t(place->page) * kPageSize + size_t(place->offset);
      const uint8_t before = static_cast<uint8_t>(damaged[at]);
      const uint8_t after = random() % 2 == 0 ? static_cast<uint8_t>(before ^ (1u << (random() % 8)))
                                              : static_cast<uint8_t>(random() % 256);
      if (after == before) continue;
      ++trial;
      damaged[at] = static_cast<char>(after);
      zettest::WriteFile(path_, damaged);
      const Outcome outcome = Classify(path_, time_, *reference);
      if (outcome == Outcome::kError) ++errors;
      if (outcome == Outcome::kSilent) silent.push_back(*place);
    }
    zettest::WriteFile(path_, original);
    return silent;
  }

  std::string Describe(const std::string& file, const Place& place) const {
    return "page " + std::to_string(place.page) + " (type " + std::to_string(PageTypeOf(file, place.page)) +
           ") byte " + std::to_string(place.offset);
  }

  zet::FakeTime time_;
  zettest::TempDir dir_;
  std::string path_ = (dir_ / "damaged.zdb").string();
  int32_t slots_ = 0, record_size_ = 0, first_column_ = 0, note_offset_ = 0, note_size_ = 0;
};

// A byte of the checked structure, at random: a data page's slot bitmap;
// anything of a record-page index page; a table-index page's header other
// than its entry count. nullopt for other pages.
std::optional<Place> StructuralByte(const std::string& file, std::mt19937& random, int32_t slots) {
  const int32_t page = 2 + static_cast<int32_t>(random() % uint32_t(PageCountOf(file) - 2));
  const int32_t data = kDiskPageHeaderSize;
  if (PageTypeOf(file, page) == ptTableRecord) {
    return Place{page, data + static_cast<int32_t>(random() % uint32_t((slots + 7) / 8))};
  }
  if (PageTypeOf(file, page) != ptTableIndex) return std::nullopt;
  const uint8_t* d = DataOf(file, page);
  if (IsTableIndexPage(file, page)) {
    int32_t at = static_cast<int32_t>(random() % 16);
    if (at >= 14) at += 2;  // past the entry count
    return Place{page, data + at};
  }
  const int32_t count = ReadUInt16(d + 14);
  if (count == 0 || random() % 3 == 0) return Place{page, data + static_cast<int32_t>(random() % 18)};
  const int32_t entry_size = d[1] == 1 ? 6 : 8;
  return Place{page, data + 18 + static_cast<int32_t>(random() % uint32_t(count * entry_size))};
}

TEST_F(DamagedFileTest, DamagedStructureNeverPassesSilently) {
  const std::string file = zettest::ReadFile(path_);
  int errors = 0;
  const std::vector<Place> silent = SilentPlaces(
      DamagedFileCount(), 7, [&](const std::string& f, std::mt19937& r) { return StructuralByte(f, r, slots_); },
      errors);
  for (const Place& place : silent) ADD_FAILURE() << "unnoticed damage at " << Describe(file, place);
  EXPECT_GT(errors, DamagedFileCount() / 2);
}

TEST_F(DamagedFileTest, AnyDamagedByteIsCaughtOrInAKnownBlindSpot) {
  const std::string file = zettest::ReadFile(path_);
  int errors = 0;
  const std::vector<Place> silent = SilentPlaces(
      DamagedFileCount(), 11,
      [](const std::string& f, std::mt19937& r) -> std::optional<Place> {
        const int32_t page = 2 + static_cast<int32_t>(r() % uint32_t(PageCountOf(f) - 2));
        const int32_t type = PageTypeOf(f, page);
        if (type != ptTableRecord && type != ptTableIndex) return std::nullopt;
        return Place{page, static_cast<int32_t>(r() % kPageSize)};
      },
      errors);
  std::map<std::string, int> blind;
  for (const Place& place : silent) {
    const std::string spot = BlindSpot(file, place, slots_, record_size_, first_column_, note_offset_, note_size_);
    if (spot.empty()) ADD_FAILURE() << "unnoticed damage at " << Describe(file, place);
    ++blind[spot];
  }
  EXPECT_GT(errors, 0);
  for (const auto& [spot, n] : blind) RecordProperty(spot.empty() ? "unexplained" : spot, n);
}

// A page the table's record-page index lists but that does not carry the
// table's object id, or carries a freed page's State, is not a page another
// connection took over (that one would no longer be listed): the read
// reports the damage instead of ending as if the table ended there.
TEST_F(DamagedFileTest, AListedDataPageOfAnotherObjectIsDamageNotTheEnd) {
  const std::string original = zettest::ReadFile(path_);
  std::vector<int32_t> data_pages;
  for (int32_t page = 2; page < PageCountOf(original); ++page) {
    if (PageTypeOf(original, page) == ptTableRecord) data_pages.push_back(page);
  }
  ASSERT_GT(data_pages.size(), 3u);
  const struct {
    const char* what;
    std::function<void(uint8_t* header)> damage;
  } cases[] = {
      {"object id, low byte", [](uint8_t* h) { h[page_header::kObjectID] ^= 0x01; }},
      {"object id, byte 24", [](uint8_t* h) { h[page_header::kObjectID + 2] ^= 0x5A; }},
      {"freed page's State", [](uint8_t* h) { WriteInt32(h + page_header::kState, kFreedPageState); }},
  };
  for (const auto& c : cases) {
    for (int32_t page : {data_pages.front(), data_pages[data_pages.size() / 2], data_pages.back()}) {
      SCOPED_TRACE(std::string(c.what) + " of data page " + std::to_string(page));
      std::string damaged = original;
      c.damage(reinterpret_cast<uint8_t*>(damaged.data()) + 380 + size_t(page) * kPageSize);
      zettest::WriteFile(path_, damaged);
      auto conn = disktest::Connect(path_, time_, false);
      TZORDiskCursorDouble cursor(conn->data.get(), "T", conn->session.get());
      int32_t code = 0;
      try {
        const std::optional<std::vector<Row>> rows = Scan(cursor, "");
        if (rows) ADD_FAILURE() << "the scan ended after " << rows->size() << " rows without an error";
      } catch (const EZORException& e) {
        code = e.NativeError();
      }
      EXPECT_EQ(code, err::kDiskRecordManagerForeignDataPage.Code);
    }
  }
  zettest::WriteFile(path_, original);
}

}  // namespace
}  // namespace zor
