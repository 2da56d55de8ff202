"""The module's carrier configuration profiles. The library knows two:
"ZAV_Brasil_VoLTE" for a carrier whose name contains "ZAV" (in any case)
and "ROW_Generic_3GPP" for every other carrier."""

import ctypes
import os
import stat

from . import _checks
from ._calls import DEFAULT_RETRIES
from ._checks import QUORVEL_MBN_NAME_MAX
from ._native import checked
from ._types import ProfileState

UPLOAD_DIRECTORY = "/etc/"  # where upload() takes its files from on the host


def find(carrier: str, *, retries: int = DEFAULT_RETRIES) -> ProfileState:
    """Whether the module's list names the carrier's profile, and whether
    it is the selected one."""
    encoded = _checks.text(carrier, "carrier")
    selected, present = ctypes.c_int(0), ctypes.c_int(0)
    checked(
        "quorvel_listMbn_wRetry",
        encoded,
        ctypes.byref(selected),
        ctypes.byref(present),
        _checks.count(retries),
    )
    return ProfileState(present=present.value == 1, selected=selected.value == 1)


def select(carrier: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Selects the carrier's profile."""
    checked("quorvel_selectMbn_wRetry", _checks.text(carrier, "carrier"), _checks.count(retries))


def add(name: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Adds the profile in the module's file "RAM:<name>" (at most
    QUORVEL_MBN_NAME_MAX bytes)."""
    encoded = _checks.field(name, "name", "QUORVEL_MBN_NAME_MAX", QUORVEL_MBN_NAME_MAX)
    checked("quorvel_addMbn_wRetry", encoded, _checks.count(retries))


def upload(name: str, size: int | None = None, *, retries: int = DEFAULT_RETRIES) -> None:
    """Uploads the host file /etc/<name> into the module as "RAM:<name>".

    `size` is the file's length; by default, what the file system says of
    /etc/<name>. Name and size's digits take at most QUORVEL_MBN_UPLOAD_MAX
    bytes together. ValueError when the file is not there, not a regular
    file or of another length (nothing is sent); Refused when the module did
    not confirm it (with its code: +CME ERROR 407 for a file it holds
    already)."""
    given = isinstance(size, int) and not isinstance(size, bool) and size >= 0
    _checks.upload_name(name, str(size) if given else "0")
    path = os.path.join(UPLOAD_DIRECTORY, name)
    try:
        found = os.lstat(path)
    except OSError as error:
        raise ValueError(f"no file {path}: {error.strerror}") from None
    if not stat.S_ISREG(found.st_mode):
        raise ValueError(f"{path} is not a regular file")
    if size is None:
        size = found.st_size
    if isinstance(size, bool) or not isinstance(size, int) or size < 0:
        raise ValueError("size must be an int, 0 or more")
    if size != found.st_size:
        raise ValueError(f"{path} has {found.st_size} bytes, not {size}")
    encoded_name, encoded_size = _checks.upload_name(name, str(size))
    checked("quorvel_uploadMbn_wRetry", encoded_name, encoded_size, _checks.count(retries))


def delete(name: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Deletes the module's file "RAM:<name>" ("AT+QFDEL", through the
    passthrough). Refused when the module has no such file."""
    from . import send_command

    _checks.field(name, "name", "QUORVEL_MBN_NAME_MAX", QUORVEL_MBN_NAME_MAX)
    send_command(f'AT+QFDEL="RAM:{name}"', retries=retries)
