// The engine's error registry: every native error code the engine raises is
// a named constant here, with the message it raises.
//
// The entries themselves are listed in zor_error_codes.inc, one line each,
// in order of their codes, so a code read in a message is found by
// searching for its number, and a constant by its name. Three kinds:
//
//   ZOR_ERROR(name, code, text)   the code and its message. The text is a
//                                 format text when the raise sites pass
//                                 arguments (EZORException(err::kX, {...})),
//                                 and is shown as it stands when they pass
//                                 none (EZORException(err::kX)).
//   ZOR_STEP(name, code)          the code of one field or step of a checked
//                                 operation: the stream reads, writes and
//                                 seeks, the metadata field readers and
//                                 writers, the database file's transfers, the
//                                 free-space map pages. The operation words
//                                 the message after what went wrong (a short
//                                 read, a short write, a failed seek, a value
//                                 that cannot be right), so the entry has no
//                                 text; the name says which field failed.
//   ZOR_SHARED(name, code, text)  a second meaning of a code the engine has
//                                 always raised at two unrelated sites (a
//                                 field of a stored form and a constraint
//                                 check, say). Callers and stored logs know
//                                 the number, so it stays; the two meanings
//                                 get two names. Only codes below 40000.
//
// Numbers. 2011, 2156, 10000-10515, 20001-20303 and 30001-30506 are the
// engine's established codes: each keeps the site and the text it has
// always had, since callers recognise particular failures by their code
// (the table component, for instance, by 20182). Codes of our own, for
// failures the engine did not report before (checks of damaged input,
// services not installed, guards of internal invariants), are 40000 and
// above and each has one meaning: one entry, never shared. 40000-40999
// belong to the engine's existing floors (core 400xx, storage 401xx, SQL
// expressions 402xx); 41000-49899 are handed out in blocks of one hundred
// to pieces of work in progress, each with a marked section in the .inc
// file so that additions made side by side merge cleanly; 49900-49999 are
// for test doubles, which never enter this registry.
//
// Adding a code: take the next free number of your block, add one line in
// its section of zor_error_codes.inc, raise it as EZORException(err::kName)
// or EZORException(err::kName, {args}). A new site gets a new code, even
// when its text is the same as another's: the code tells the sites apart.
// zor_error_codes_test.cc fails on a code of ours used twice, on a shared
// code above 39999, and on numbers outside the ranges above.
//
// Names: err::k<Subject><What>. Subject is the class or stored form the site
// belongs to, without its TZOR prefix (Memory, Stream, BlobStream, FieldDef,
// UniqueConstraint, DiskPageManager, FreeSpace, RecordIndex, SqlParser, ...);
// What says what failed (InvalidPointer, NotOpened, Locked, ...) or, for a
// step, the direction and the field (SaveFieldSize, LoadNameChars, ...).
#pragma once

#include <cstdint>
#include <string_view>

namespace zor {

// One registry entry. Entries are constants with static storage, so a
// ZORError may be kept by reference or copied freely.
struct ZORError {
  int32_t Code;
  std::string_view Text;  // empty for a step
};

namespace err {

#define ZOR_ERROR(name, code, text) inline constexpr ZORError name{code, text};
#define ZOR_STEP(name, code) inline constexpr ZORError name{code, {}};
#define ZOR_SHARED(name, code, text) inline constexpr ZORError name{code, text};
#include "engine/core/base/zor_error_codes.inc"
#undef ZOR_ERROR
#undef ZOR_STEP
#undef ZOR_SHARED

}  // namespace err
}  // namespace zor
