"""Voice calls. The reports read the module's list of current calls
(+CLCC) afresh on every call; only voice calls are reported."""

import ctypes

from . import _checks
from ._calls import DEFAULT_RETRIES, action, number_query, text_query
from ._native import call, checked, failure
from ._types import CallStatus


def dial(number: str, *, retries: int = 0) -> None:
    """Dials a voice call to `number` (at most QUORVEL_DIAL_NUMBER_MAX bytes,
    without ';', '"' or control characters). NetworkRefused when the
    module answered NO CARRIER, BUSY, NO ANSWER or NO DIALTONE (or an
    error code of the network's), Refused for ERROR, NoAnswer when it did
    not answer. No retry unless asked: each retry dials again."""
    encoded = _checks.dial_number(number)
    export = "quorvel_startCall_wRetry"
    result = call(export, encoded, _checks.count(retries))
    if result < 0:
        raise failure(export, result, dial=True)


def answer(*, retries: int = DEFAULT_RETRIES) -> None:
    """Answers the incoming call; succeeds on any final result code."""
    action("quorvel_answerCall_wRetry", retries)


def hang_up(*, retries: int = DEFAULT_RETRIES) -> None:
    """Hangs up. ModemError when there is no call in progress."""
    action("quorvel_disconnectCall_wRetry", retries)


def status(call_id: int, *, retries: int = DEFAULT_RETRIES) -> CallStatus:
    """State and direction of the voice call `call_id`. ModemError when the
    list holds no voice call of that index (or there was no list)."""
    state, direction = ctypes.c_int(), ctypes.c_int()
    checked(
        "quorvel_getStatusCall_wRetry",
        _checks.int32(call_id, "call_id"),
        ctypes.byref(state),
        ctypes.byref(direction),
        _checks.count(retries),
    )
    return CallStatus(state.value, direction.value)


def current_id(*, retries: int = DEFAULT_RETRIES) -> int:
    """Index of the first voice call among the first three of the list.
    ModemError when there is none."""
    return number_query("quorvel_getIDCall_wRetry", retries)


def number(*, retries: int = DEFAULT_RETRIES) -> str | None:
    """Number of the first voice call among the first three of the list;
    None when the caller withheld it (the library's empty text). ModemError
    when there is no voice call."""
    return text_query("quorvel_getPhoneNumber_wRetry", "QUORVEL_CALL_NUMBER_SIZE", retries, ("",))
