// Backup of a whole data set into a client-data-set file and its restore.
//
// The backup copies the field definitions (auto-increment columns become
// integers, so a restore brings the old numbers back as values) and every
// record into a client data set and saves that in its binary form, which
// carries a CRC-32: a damaged or cut file is refused on reading before any
// record reaches the target.
#pragma once

#include <string_view>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/dataset.h"

namespace zetfw {

using zetdb::TClientDataSet;
using zetdb::TDataSet;

// Gives `target` (closed first) one definition per field of `source`:
// name, type, size, precision, not required; auto-increment as integer.
// Returns the number of definitions; an error stops the copy there.
int CopyFieldDefs(TDataSet* source, TClientDataSet* target);

// Copies every record of an open data set into `copy` (a temporary client
// data set when null) and, with a file name, saves it there; with
// `show_message` the user is told "Backup erstellt: <file>". Returns 1 when
// every record was copied and saved. Otherwise nothing is saved, the error
// box says "Fehler Backup: <file>" and why (the error, or how many records
// could not be copied), and the result is 0. A closed data set gives 0.
int BackupTable(TDataSet* dataset, TClientDataSet* copy, std::u16string_view file, bool show_message);

// Appends every record of the backup file to `target` (existing records
// stay; read-only and auto-increment fields take the target's own values)
// and returns the number of records posted; records the target refuses are
// listed in DBErrors. -1 when the file does not exist. A file that is not
// a sound backup raises zetdb::EDatabaseError before the target changes.
int RestoreTable(std::u16string_view file, TDataSet* target);

}  // namespace zetfw
