"""The records that cross the library's boundary, as ctypes structures.

Their layout is checked when the package is imported, against the sizes,
alignments and field offsets that the library's own C header test asserts
(tests/abi/header_c_test.c): a structure that does not match the library's
is an ImportError, never a call that writes past it.
"""

import ctypes

_i32 = ctypes.c_int32

BLIND_SEARCH_MAX_ENTRIES = 64


class _Lte(ctypes.Structure):
    _fields_ = [
        (name, _i32)
        for name in (
            "pcid earfcn freqBandInd ulBandwidth dlBandwidth tac rsrp rsrq rssi srxlev sinr".split()
        )
    ] + [("unused", _i32 * 9)]


class _Wcdma(ctypes.Structure):
    _fields_ = [
        (name, _i32)
        for name in "lac uarfcn psc rac rscp ecio phych sf slot speechCode comMod".split()
    ] + [("unused", _i32 * 9)]


class _Gsm(ctypes.Structure):
    _fields_ = [
        (name, _i32)
        for name in (
            "lac bsic arfcn bandIndicator rxlev txp rla drx c1 c2 gprs "
            "tch ts ta maio hsn rxlevSub rxlevFull rxqualSub rxqualFull"
        ).split()
    ]


class _Views(ctypes.Union):
    _fields_ = [("lte", _Lte), ("wcdma", _Wcdma), ("gsm", _Gsm)]


class ServingCellInfo(ctypes.Structure):
    _anonymous_ = ("views",)
    _fields_ = [
        ("technology", _i32),
        ("state", _i32),
        ("mcc", _i32),
        ("mnc", _i32),
        ("cellId", _i32),
        ("views", _Views),
        ("reserved", _i32),
    ]


class FreqTechnology(ctypes.Structure):
    _fields_ = [
        ("BANDS_2G", ctypes.c_uint8),
        ("BANDS_3G", ctypes.c_uint8),
        ("BANDS_4G", ctypes.c_uint8),
        ("OPTIONS", ctypes.c_uint8),
        ("FREQ_MODE", _i32),
        ("SEARCH_MODE", _i32),
    ]


class GpsTimeRecord(ctypes.Structure):
    _fields_ = [(name, _i32) for name in "year month day hour minute second".split()]


class BlindSearchEntry(ctypes.Structure):
    _fields_ = [
        ("technology", _i32),
        ("mcc", ctypes.c_int16),
        ("mnc", ctypes.c_int16),
        ("order_key", ctypes.c_int16),
    ]


class BlindSearchResults(ctypes.Structure):
    _fields_ = [
        ("freq_technology", FreqTechnology),
        ("entry_count", ctypes.c_uint16),
        ("entries", BlindSearchEntry * BLIND_SEARCH_MAX_ENTRIES),
    ]


# ----------------------------------------------------------------- layout --


def _words(prefix: str, names: str, first: int) -> dict[str, int]:
    """Fields that are consecutive 32-bit words, the first one word `first`."""
    return {f"{prefix}{name}": (first + n) * 4 for n, name in enumerate(names.split())}


# Record: (size, alignment, {field: byte offset}), as the C header test has it.
LAYOUT: dict[str, tuple[int, int, dict[str, int]]] = {
    "ServingCellInfo": (
        104,
        4,
        {
            **_words("", "technology state mcc mnc cellId", 0),
            **_words(
                "lte.",
                "pcid earfcn freqBandInd ulBandwidth dlBandwidth tac rsrp rsrq rssi srxlev sinr "
                "unused",
                5,
            ),
            **_words(
                "wcdma.", "lac uarfcn psc rac rscp ecio phych sf slot speechCode comMod unused", 5
            ),
            **_words(
                "gsm.",
                "lac bsic arfcn bandIndicator rxlev txp rla drx c1 c2 gprs "
                "tch ts ta maio hsn rxlevSub rxlevFull rxqualSub rxqualFull",
                5,
            ),
            "reserved": 25 * 4,
        },
    ),
    "FreqTechnology": (
        12,
        4,
        {
            "BANDS_2G": 0,
            "BANDS_3G": 1,
            "BANDS_4G": 2,
            "OPTIONS": 3,
            "FREQ_MODE": 4,
            "SEARCH_MODE": 8,
        },
    ),
    "GpsTime": (24, 4, _words("", "year month day hour minute second", 0)),
    "BlindSearchEntry": (12, 4, {"technology": 0, "mcc": 4, "mnc": 6, "order_key": 8}),
    "BlindSearchResults": (
        16 + BLIND_SEARCH_MAX_ENTRIES * 12,
        4,
        {"freq_technology": 0, "entry_count": 12, "entries": 16},
    ),
}

STRUCTURES = {
    "ServingCellInfo": ServingCellInfo,
    "FreqTechnology": FreqTechnology,
    "GpsTime": GpsTimeRecord,
    "BlindSearchEntry": BlindSearchEntry,
    "BlindSearchResults": BlindSearchResults,
}


def offset_of(structure: type, path: str) -> int:
    """Byte offset of the field `path` ("lte.pcid") in `structure`."""
    record = structure()
    base = ctypes.addressof(record)
    *outer, last = path.split(".")
    for part in outer:
        record = getattr(record, part)
    return ctypes.addressof(record) - base + getattr(type(record), last).offset


def check_layout(name: str, structure: type) -> None:
    """Raises ImportError unless `structure` has the layout LAYOUT gives `name`."""
    size, alignment, fields = LAYOUT[name]
    problems = []
    if ctypes.sizeof(structure) != size:
        problems.append(f"size {ctypes.sizeof(structure)}, not {size}")
    if ctypes.alignment(structure) != alignment:
        problems.append(f"alignment {ctypes.alignment(structure)}, not {alignment}")
    for path, offset in fields.items():
        try:
            actual = offset_of(structure, path)
        except AttributeError:
            problems.append(f"no field {path}")
            continue
        if actual != offset:
            problems.append(f"{path} at byte {actual}, not {offset}")
    if problems:
        raise ImportError(
            f"quorvel: the {name} structure does not match the library's: " + "; ".join(problems)
        )


for _name, _structure in STRUCTURES.items():
    check_layout(_name, _structure)
