// CopyFieldContents: copies the value of one field into another field,
// possibly of another data set and type, knowing the conventions of BLOB
// and UTF-16 text. The destination's data set must be in an editing state.
//
// By the source's type, first match:
//   - a null source clears the destination;
//   - ftVarBytes: when the values differ, the bytes (ftVarBytes
//     destination, cut to its size) or the value (any other destination);
//   - ftLargeint: a large-integer destination takes the 64-bit value, any
//     other the value;
//   - ftWideMemo: the destination takes the source's UTF-16 text;
//   - both BLOBs: a wide-memo destination takes the source's text; any other
//     takes the source's bytes, without a graphic field's 8-byte picture
//     header (16-bit 1, 16-bit 256, 32-bit length = size - 8) when present;
//   - a UTF-16 text source into a BLOB: the text's units as little-endian
//     bytes;
//   - a BLOB source into a UTF-16 text destination: the bytes read as
//     little-endian units (an odd last byte is dropped);
//   - a large-integer destination: the source's value as a 64-bit integer;
//   - otherwise the destination takes the source's value.
// Errors of the fields and data sets pass through.
#pragma once

namespace zetdb {

class TField;

void CopyFieldContents(const TField& source, TField& dest);

}  // namespace zetdb
