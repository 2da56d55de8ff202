"""The shapes most exports share: an action, a text query, a number query."""

import ctypes

from . import _checks
from ._native import Refused, checked, last_output

# The header's buffer sizes of the text outputs: a buffer of this many bytes
# always suffices.
SIZES = {
    "QUORVEL_OPERATOR_SIZE": 256,
    "QUORVEL_IMEI_SIZE": 256,
    "QUORVEL_SERIAL_NUMBER_SIZE": 256,
    "QUORVEL_ICCID_SIZE": 200,
    "QUORVEL_VERSION_SIZE": 200,
    "QUORVEL_SIM_NUMBER_SIZE": 256,
    "QUORVEL_PIN_STATUS_SIZE": 100,
    "QUORVEL_SIM_LOCK_STATUS_SIZE": 100,
    "QUORVEL_TECHNOLOGY_SIZE": 16,
    "QUORVEL_ACCESS_TECHNOLOGY_SIZE": 16,
    "QUORVEL_CALL_NUMBER_SIZE": 500,
    "QUORVEL_USSD_RESULT_SIZE": 500,
    "QUORVEL_IMS_ADDRESS_SIZE": 64,
    "QUORVEL_NV_VALUE_SIZE": 500,
    "QUORVEL_SMS_BLOCK_SIZE": 250,
}

# The tool's default: two retries, as `quorvel --retries` has it.
DEFAULT_RETRIES = 2

# Preset into an output that the export may leave untouched: still there
# afterwards, the module did not report the value.
UNTOUCHED = -(2**31)


def action(export: str, retries: int) -> None:
    """An export that only acts: success or ModemError."""
    checked(export, _checks.count(retries))


def text_query(export: str, size: str, retries: int, missing: tuple[str, ...] = ()) -> str | None:
    """The text an export writes into a buffer of SIZES[size] bytes; None
    for the texts in `missing`, which stand for a value the module did not
    report."""
    buffer = ctypes.create_string_buffer(SIZES[size])
    checked(export, buffer, _checks.count(retries))
    value = buffer.value.decode("utf-8", "replace")
    return None if value in missing else value


def number_query(export: str, retries: int) -> int:
    """The number an export writes through its one int pointer."""
    value = ctypes.c_int(UNTOUCHED)
    checked(export, ctypes.byref(value), _checks.count(retries))
    if value.value == UNTOUCHED:  # success without the value: never reported as one
        raise Refused(export, 0, last_output(), "the reply carried no value")
    return value.value


def unquoted(text: str | None) -> str | None:
    """`text` without the double quotes around it, as the module quotes names."""
    if text is not None and len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        return text[1:-1]
    return text
