"""The module's GNSS engine. While it is off or has no fix, position() and
time() raise ModemError (after their retries)."""

import ctypes

from . import _checks, _records
from ._calls import DEFAULT_RETRIES, action
from ._native import checked
from ._types import Fix, GpsTime


def enable(*, retries: int = DEFAULT_RETRIES) -> None:
    """Switches the engine on; succeeds also when it was on already."""
    action("quorvel_enableGPS_wRetry", retries)


def disable(*, retries: int = DEFAULT_RETRIES) -> None:
    """Switches the engine off; succeeds also when it was off already."""
    action("quorvel_disableGPS_wRetry", retries)


def stop_nmea(*, retries: int = DEFAULT_RETRIES) -> None:
    """Stops the module's NMEA sentences."""
    action("quorvel_cloneNmeaSentence_wRetry", retries)


def position(*, retries: int = DEFAULT_RETRIES) -> Fix:
    """Position of the current fix."""
    latitude, longitude = ctypes.c_double(), ctypes.c_double()
    checked(
        "quorvel_getLocal_wRetry",
        ctypes.byref(latitude),
        ctypes.byref(longitude),
        _checks.count(retries),
    )
    return Fix(latitude.value, longitude.value)


def time(*, retries: int = DEFAULT_RETRIES) -> GpsTime:
    """Date and time of the current fix, three hours behind UTC."""
    record = _records.GpsTimeRecord()
    checked("quorvel_getGpsTime_wRetry", ctypes.byref(record), _checks.count(retries))
    return GpsTime(record.year, record.month, record.day, record.hour, record.minute, record.second)
