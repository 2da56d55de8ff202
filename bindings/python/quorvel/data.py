"""The module's packet data counter. Each call repeats until success: at
most retries + 1 attempts."""

import ctypes

from . import _checks
from ._calls import DEFAULT_RETRIES, action
from ._native import checked
from ._types import DataUsage


def usage(*, retries: int = DEFAULT_RETRIES) -> DataUsage:
    """The bytes sent and received, as the module counts them."""
    second, first = ctypes.c_uint64(), ctypes.c_uint64()
    checked(
        "quorvel_getDataConsumption_wRetry",
        ctypes.byref(second),
        ctypes.byref(first),
        _checks.count(retries),
    )
    # The module gives the bytes sent first, then the bytes received.
    return DataUsage(sent=first.value, received=second.value)


def reset(*, retries: int = DEFAULT_RETRIES) -> None:
    """Resets both totals."""
    action("quorvel_resetDataCount_wRetry", retries)


def set_autosave(seconds: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """Saves the totals every `seconds`: 0 (never), or 30 to 65535, as the
    module takes them (ValueError otherwise, and nothing is sent)."""
    seconds = _checks.int32(seconds, "seconds")
    if not (seconds == 0 or 30 <= seconds <= 65535):
        raise ValueError(f"seconds must be 0 or 30 to 65535, not {seconds}")
    checked("quorvel_setAutoSaveDataCount_wRetry", seconds, _checks.count(retries))
