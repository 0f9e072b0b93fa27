#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (small files, checked in)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    os.makedirs(os.path.join(here, "corpus", target), exist_ok=True)
    with open(os.path.join(here, "corpus", target, name), "wb") as f:
        f.write(data)


# name_list: byte 0 cuts the reads, byte 1 below 0x80 makes reads fail there.
put("name_list", "plain", b"\x03\xff" + b"AO-10\r\nUO-11\r\nRS-12\n")
put("name_list", "white_space", b"\x01\xff" + b"  AO-10 \t\r\n\r\n   \r\nX\rY\r\r\n")
put("name_list", "long_lines", b"\x07\xff" + b"ABCDEFGHIJKLMNOPQRS\r\nABCDEFGHIJKLMNOPQRSTUVWXY\r\nLAST  ")
put("name_list", "zero_and_ctrl_z", b"\x02\xff" + b"AB\x00CD\r\nEF\r\nG\x1aHIDDEN\r\n")
put("name_list", "failing_read", b"\x05\x0a" + b"AO-10\r\nUO-11\r\nRS-12\r\n")
# Byte-order marks that come a byte or two at a time.
put("name_list", "utf16_in_pieces", b"\x00\xff" + b"\xff\xfeA\x00\r\x00\n\x00")
put("name_list", "utf8_mark_in_pieces", b"\x01\xff" + b"\xef\xbb\xbfAO-10\r\n")


# runs: R - 20, trailing bytes (200 and up: raw database), list length, list,
# then the slot area from slot 0 on.
def slots(r, names):
    area = b""
    for k, name in enumerate(names):
        slot = bytearray(r)
        slot[: len(name)] = name
        for i in range(20, r):
            slot[i] = (k * 7 + i) % 251 + 1
        area += bytes(slot)
    return area


def runs_seed(r, trailing, listing, names):
    return bytes([r - 20, trailing]) + struct.pack("<H", len(listing)) + listing + slots(r, names)


put("runs", "reorder", runs_seed(20, 0, b"UO-11\r\nao-10\r\n", [b"AO-10", b"UO-11", b""]))
put("runs", "dummies_and_duplicates",
    runs_seed(140, 5, b"BRAVOSAT\r\nXSAT\r\nISS\r\nISS\r\nISS\r\n\r\n", [b"ISS", b"", b"MIR"]))
put("runs", "long_names", runs_seed(30, 0, b"ABCDEFGHIJKLMNOPQRS\r\nFULLNAMEFULLNAMEFULL",
                                    [b"ABCDEFGHIJKLMNOPQRS", b"FULLNAMEFULLNAMEFULL"]))
put("runs", "raw_too_small", bytes([0, 200]) + struct.pack("<H", 0) + b"ORB")
