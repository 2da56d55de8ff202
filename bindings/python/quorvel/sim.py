"""The SIM: PIN state, PIN, PUK, PIN lock and SIM detection.

A PIN is QUORVEL_PIN_MIN to QUORVEL_PIN_MAX decimal digits and a PUK
QUORVEL_PUK_LENGTH; anything else is refused before the call. Once the module has refused a code,
the library does not retry it, whatever `retries` is: a wrong code reaches
the SIM once per call.
"""

import ctypes

from . import _checks
from ._calls import DEFAULT_RETRIES, text_query
from ._native import Refused, checked, last_output


def pin_state(*, retries: int = DEFAULT_RETRIES) -> str:
    """The PIN state as the module reports it: "READY", "SIM PIN",
    "SIM PUK", ... ModemError when there is none (no SIM, no answer)."""
    return text_query("quorvel_getPINStatus_wRetry", "QUORVEL_PIN_STATUS_SIZE", retries)


def pin_lock(*, retries: int = DEFAULT_RETRIES) -> bool:
    """Whether the PIN lock is on (the PIN is asked at power-up)."""
    export = "quorvel_getSIMlockstatus_wRetry"
    state = text_query(export, "QUORVEL_SIM_LOCK_STATUS_SIZE", retries)
    if state not in ("0", "1"):
        raise Refused(export, 0, last_output(), f"unknown PIN lock state {state!r}")
    return state == "1"


def enter_pin(pin: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Enters the PIN (QUORVEL_PIN_MIN to QUORVEL_PIN_MAX digits)."""
    checked("quorvel_setPIN_wRetry", _checks.pin(pin), _checks.count(retries))


def enter_puk(puk: str, new_pin: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Unblocks the SIM with the PUK (QUORVEL_PUK_LENGTH digits) and sets a
    new PIN (QUORVEL_PIN_MIN to QUORVEL_PIN_MAX digits)."""
    codes = (_checks.puk(puk), _checks.pin(new_pin, "new_pin"))
    checked("quorvel_setPUK_wRetry", *codes, _checks.count(retries))


def change_pin(pin: str, new_pin: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Changes the PIN (each QUORVEL_PIN_MIN to QUORVEL_PIN_MAX digits)."""
    codes = (_checks.pin(pin), _checks.pin(new_pin, "new_pin"))
    checked("quorvel_changePIN_wRetry", *codes, _checks.count(retries))


def disable_pin_lock(pin: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Switches the PIN lock off (QUORVEL_PIN_MIN to QUORVEL_PIN_MAX digits)."""
    checked("quorvel_setPINDisable_wRetry", _checks.pin(pin), _checks.count(retries))


def enable_pin_lock(pin: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Switches the PIN lock on (QUORVEL_PIN_MIN to QUORVEL_PIN_MAX digits)."""
    checked("quorvel_setPINEnable_wRetry", _checks.pin(pin), _checks.count(retries))


def card_status(*, retries: int = DEFAULT_RETRIES) -> int:
    """The SIM insertion status, 0, 1 or 2, as the module reports it.
    ModemError when unknown."""
    state = ctypes.c_int()
    checked("quorvel_getSimcardStatus_wRetry", ctypes.byref(state), _checks.count(retries))
    return state.value


def set_detection(level: int, enable: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """Configures SIM detection (insertion level, enable; each zero or
    non-zero) and stores the module's settings (AT&W)."""
    checked(
        "quorvel_setLevelSimCard_wRetry",
        _checks.int32(level, "level"),
        _checks.int32(enable, "enable"),
        _checks.count(retries),
    )


def set_status(sim_status: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """The module has no such setting: the library sends nothing and this
    always raises ModemError (after `retries` pauses)."""
    if (
        isinstance(sim_status, bool)
        or not isinstance(sim_status, int)
        or not 0 <= sim_status <= 255
    ):
        raise ValueError("sim_status must be a byte, 0 to 255")
    checked("quorvel_setSimStatus_wRetry", bytes([sim_status]), _checks.count(retries))
