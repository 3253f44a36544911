#!/usr/bin/env python3
"""Independent reader of a database file, for the storage tests.

Decodes the prologue (file header, crypto header, locked bytes, object-id
counter) and every page header with struct, checks the areas' sizes and
places, and prints one JSON object. It is written from the file layout alone
and shares no code with the engine, so the engine's writer is checked
against a second reading of the same layout.

usage: decode_database.py FILE
"""
import json
import struct
import sys
import zlib

SIGNATURE = b"ZER0UZODUDEDEZEV"


def engine_crc32(data):
    # The engine's CRC-32 starts its register at 0 and does not invert it.
    return zlib.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF


def find_header(blob):
    if blob[:16] == SIGNATURE and struct.unpack_from("<h", blob, 16)[0] == 76:
        return 0
    at = blob.find(SIGNATURE)
    while at >= 0:
        if at + 18 <= len(blob) and struct.unpack_from("<h", blob, at + 16)[0] == 76:
            return at
        at = blob.find(SIGNATURE, at + 1)
    return None


def main():
    blob = open(sys.argv[1], "rb").read()
    o = find_header(blob)
    if o is None:
        print(json.dumps({"error": "no header"}))
        return 1
    (sig, header_size, version, page_size, extent, total, last_used, state, wcs,
     encrypted, reserved) = struct.unpack_from("<16shdHHiiiBB32s", blob, o)
    crypto = o + header_size
    (crypto_size, algorithm, mode, block, block_crc, creserved) = struct.unpack_from("<hBB256sI16s", blob, crypto)
    locked = crypto + 280
    (locked_size, fsm_byte, tables_byte, header_byte, lreserved) = struct.unpack_from("<hBBB15s", blob, locked)
    last_object_id_at = locked + locked_size
    (last_object_id,) = struct.unpack_from("<i", blob, last_object_id_at)
    first_page = last_object_id_at + 4
    data_size = page_size - 40
    pages = []
    for n in range(total):
        at = first_page + n * page_size
        raw = blob[at:at + page_size]
        (psig, pstate, ptype, next_page, crc, crc_type, hash_type, cipher, mac, object_id, rec_page,
         rec_item, preserved) = struct.unpack_from("<4siHiIBBBBiiH8s", raw, 0)
        data = raw[40:]
        page = {"signature": psig.decode("latin-1"), "state": pstate, "type": ptype, "next": next_page,
                "crc": crc, "cipher": cipher, "object_id": object_id, "record": [rec_page, rec_item],
                "data_head": data[:8].hex(), "data_crc": engine_crc32(data), "all_zero": raw == bytes(page_size)}
        if ptype == 3:  # PFS: one bit per page
            page["used"] = [n + i for i in range(data_size * 8) if data[i // 8] >> (i % 8) & 1]
        if ptype == 2:  # EAM: two bits per extent
            page["extents"] = {str(i): data[i // 4] >> (2 * (i % 4)) & 3
                               for i in range(data_size * 4) if data[i // 4] >> (2 * (i % 4)) & 3}
        pages.append(page)
    print(json.dumps({
        "header_offset": o, "header_size": header_size, "version_hex": struct.pack("<d", version).hex(),
        "page_size": page_size, "extent": extent, "total": total, "last_used": last_used, "state": state,
        "write_changes_state": wcs, "encrypted": encrypted, "reserved_zero": reserved == bytes(32),
        "crypto_offset": crypto, "crypto_size": crypto_size, "algorithm": algorithm, "crypto_mode": mode,
        "control_block_zero": block == bytes(256), "control_block_crc": block_crc,
        "locked_offset": locked, "locked_size": locked_size, "last_object_id_offset": last_object_id_at,
        "last_object_id": last_object_id, "first_page_offset": first_page, "file_size": len(blob),
        "size_matches": len(blob) == first_page + total * page_size, "pages": pages}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
