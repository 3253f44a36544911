#include "engine/core/base/zor_damage_errors.h"

#include <algorithm>
#include <array>

#include "engine/core/base/zor_error_codes.h"

namespace zor {

namespace {

constexpr std::array kDamageErrors = {
    // Pages: of another type than their place, unreadable, not in the file.
    err::kPageManagerInvalidPageType, err::kDirectFileInvalidPageType, err::kPageManagerReadPageFailed,
    err::kDatabaseFormatUnknownPageType, err::kInvalidDatabaseFormat, err::kDiskPageManagerPageBeyondEnd,
    // A page of an enciphered file whose checksum fails once deciphered: the
    // header has proved the password by then, so its bytes are not what was
    // written.
    err::kDiskPageManagerDecryptPageFailed,
    // A save that could neither be finished nor undone left a mix of pages.
    err::kDiskPageManagerCommitNeitherDoneNorUndone,
    // A save refused since the file says that a save before did not finish.
    err::kDiskPageManagerCommitRefusedNeedsRepair,
    // Free-space maps that call a page in use free, and map pages that
    // cannot be read or are of another type (met by the first save that
    // looks for room; reading does not need them).
    err::kFreeSpaceFreePageInUse, err::kFreeSpaceSearchMapPage, err::kFreeSpaceSetBitMapPage,
    err::kFreeSpaceUsageMapPage, err::kFreeSpaceUpdateExtentMapPage, err::kFreeSpaceLastUsedMapPage,
    err::kFreeSpaceReclaimMapPage,
    // Internal files (catalog, definitions, counters): chains and heads.
    err::kTransactedFilePageMissing, err::kTransactedFileReadBeyondEnd, err::kTransactedFileChainTooShort,
    err::kTransactedFileDecompressionFailed, err::kDiskTableDataInvalidHeader,
    // A table's records: counts, indexes and slots that contradict each other.
    err::kDiskRecordManagerPageCountMismatch, err::kSmallRecordPageSlotsBeyondLast,
    err::kDiskTableDataRecordCountMismatch, err::kDiskRecordManagerIndexOutOfOrder,
    err::kDiskRecordManagerForeignDataPage, err::kDiskRecordManagerRecordMisplaced, err::kRecordIndexNextInvalidPage,
    err::kRecordIndexPriorInvalidPage, err::kPageIndexNextInvalidPage, err::kPageIndexPriorInvalidPage,
    err::kRecordPageIndexNextPageNotFound, err::kRecordPageIndexPriorPageNotFound,
    err::kRecordPageIndexPageNotFound, err::kRecordKeyRecordUnreadable, err::kDataSetCannotRetrieveRecord,
    err::kRecordPageIndexCountMismatch,
    // Index pages whose entries, order or links cannot be right (a page of
    // another index, or of another place, written over one), and an index
    // that lacks the entry of a record it must hold.
    err::kBTreePageLeafOrder, err::kBTreePageSeparatorOrder, err::kBTreePageLeftChildOrder,
    err::kBTreePageRightChildOrder, err::kBTreePageCircularLinks, err::kBTreePageInvalidNextLeafLink,
    err::kBTreePageInvalidPriorLeafLink, err::kBTreePageNodeReferenceOrder, err::kBTreePageDeleteFromEmptyPage,
    err::kRecordIndexDeleteEntryNotFound, err::kRecordIndexDeleteRecordNotFound,
    // Stored values that cannot be decoded.
    err::kBlobValueUnreadable, err::kBlobStreamDecompressFailed, err::kBlobStreamUncompressedSizeMismatch,
    err::kBlobStreamChecksumMismatch,
};

}  // namespace

bool IsDamageError(int32_t native_code) {
  return std::any_of(kDamageErrors.begin(), kDamageErrors.end(),
                     [native_code](const ZORError& e) { return e.Code == native_code; });
}

}  // namespace zor
