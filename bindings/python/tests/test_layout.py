"""The records' layout, the exports and the loading of the library."""

import ctypes
import os
import pathlib
import re
import subprocess
import sys

import pytest

import quorvel
from quorvel import _calls, _native, _records

HEADER_TEST = pathlib.Path(os.environ["QUORVEL_TEST_HEADER_TEST"])
EXPORTS = pathlib.Path(os.environ["QUORVEL_TEST_EXPORTS"])
HEADER = pathlib.Path(os.environ["QUORVEL_TEST_HEADER"])


def header_test_layout() -> dict[str, tuple[int, int, dict[str, int]]]:
    """The SIZE, AT and WORD assertions of the C header test, evaluated."""
    text = HEADER_TEST.read_text()
    layout = {}
    constants = {"BLIND_SEARCH_MAX_ENTRIES": str(_records.BLIND_SEARCH_MAX_ENTRIES)}

    def value(expression: str) -> int:
        for name, number in constants.items():
            expression = expression.replace(name, number)
        assert re.fullmatch(r"[0-9 +*()]+", expression), expression
        return eval(expression)  # digits and + * ( ) only

    for record, size, alignment in re.findall(r"^SIZE\((\w+), ([^,]+), ([^)]+)\);", text, re.M):
        if record != "ModemOps":
            layout[record] = (value(size), value(alignment), {})
    for kind, record, field, where in re.findall(
        r"^(AT|WORD)\((\w+), ([\w.]+), ([^)]+)\);", text, re.M
    ):
        offset = value(where) * (4 if kind == "WORD" else 1)
        layout[record][2][field] = offset
    return layout


def test_the_layouts_are_those_the_c_header_test_asserts():
    assert _records.LAYOUT == header_test_layout()


class WrongGpsTime(ctypes.Structure):  # the seconds dropped
    _fields_ = [(name, ctypes.c_int32) for name in "year month day hour minute".split()]


class ShortEntry(ctypes.Structure):  # 16-bit technology: every field moves
    _fields_ = [(name, ctypes.c_int16) for name in "technology mcc mnc order_key".split()]


class PackedBands(ctypes.Structure):  # FREQ_MODE without its alignment
    _pack_ = 1
    _fields_ = _records.FreqTechnology._fields_


@pytest.mark.parametrize(
    "name, structure, problem",
    [
        ("GpsTime", WrongGpsTime, "size 20, not 24"),
        ("GpsTime", WrongGpsTime, "no field second"),
        ("BlindSearchEntry", ShortEntry, "mcc at byte 2, not 4"),
        ("FreqTechnology", PackedBands, "alignment 1, not 4"),
    ],
)
def test_a_structure_unlike_the_librarys_is_an_import_error(name, structure, problem):
    with pytest.raises(ImportError, match=problem):
        _records.check_layout(name, structure)


def test_a_wrong_structure_stops_the_import():
    # The records' module as it would be with the seconds left out of the
    # GPS time: importing it fails.
    fields = '"year month day hour minute second"'
    source = pathlib.Path(_records.__file__).read_text()
    assert source.index(fields) < source.index("LAYOUT")
    broken = source.replace(fields, '"year month day hour minute"', 1)
    with pytest.raises(
        ImportError, match="the GpsTime structure does not match the library's: size 20"
    ):
        exec(compile(broken, "broken_records.py", "exec"), {"__name__": "broken_records"})


def test_every_export_is_declared_or_left_out_with_a_reason():
    exports = set(EXPORTS.read_text().split())
    declared = set(_native.PROTOTYPES)
    assert declared | set(_native.NOT_WRAPPED) == exports
    assert not declared & set(_native.NOT_WRAPPED)


def test_every_declared_export_is_called_by_the_package():
    source = "\n".join(
        path.read_text() for path in pathlib.Path(quorvel.__file__).parent.glob("*.py")
    )
    called = set(
        re.findall(r'"((?:quorvel_|quorVel_|time_usec|usleep_until|sort_blind)\w*)"', source)
    )
    uncalled = set(_native.PROTOTYPES) - called - {"quorVel_init"}
    assert not uncalled


@pytest.mark.parametrize("library", ["/nonexistent/quorvel.so.0", ""])
def test_the_library_is_found_through_the_environment(library, tmp_path):
    environment = dict(os.environ, QUORVEL_LIBRARY=library)
    if not library:
        # Without the variable the dynamic loader looks for quorvel.so.0:
        # here, in a directory of the test's own.
        (tmp_path / "quorvel.so.0").symlink_to(os.environ["QUORVEL_LIBRARY"])
        environment["LD_LIBRARY_PATH"] = str(tmp_path)
        del environment["QUORVEL_LIBRARY"]
    run = subprocess.run(
        [sys.executable, "-c", "import quorvel; print(quorvel.NO_SERVICE_MARK)"],
        capture_output=True,
        text=True,
        env=environment,
    )
    if library:
        assert (
            "ImportError: quorvel: cannot load the library '/nonexistent/quorvel.so.0'"
            in run.stderr
        )
    else:
        assert run.stdout == "3\n", run.stderr


def test_the_package_has_the_headers_version_limits_and_sizes():
    header = HEADER.read_text()
    version = ".".join(
        re.search(rf"#define QUORVEL_VERSION_{part} (\d+)", header)[1]
        for part in ("MAJOR", "MINOR", "PATCH")
    )
    assert quorvel.__version__ == version
    limits = dict(re.findall(r"#define (QUORVEL_\w+_(?:MAX|MAX_LENGTH)) (\d+)", header))
    assert {name: getattr(quorvel, name) for name in limits} == {
        name: int(value) for name, value in limits.items()
    }
    # A buffer smaller than the header's size would be written past.
    sizes = dict(re.findall(r"#define (QUORVEL_\w+_SIZE) (\d+)", header))
    assert _calls.SIZES == {name: int(value) for name, value in sizes.items()}
    assert quorvel.NO_SERVICE_MARK == int(re.search(r"#define NO_SERVICE_MARK (\d+)", header)[1])
    assert quorvel.BLIND_SEARCH_MAX_ENTRIES == int(
        re.search(r"#define BLIND_SEARCH_MAX_ENTRIES (\d+)", header)[1]
    )
