"""Text messages, in text mode with the IRA character set.

Run set_text_mode() and set_ira_charset() once before sending or listing:
the other calls do not switch the module.
"""

import ctypes

from . import _checks
from ._calls import DEFAULT_RETRIES, SIZES, action
from ._checks import QUORVEL_SMS_NUMBER_MAX
from ._native import checked

SMS_BLOCK_SIZE = SIZES["QUORVEL_SMS_BLOCK_SIZE"]  # bytes per block of a listing
DEFAULT_BLOCKS = 32


def send(number: str, text: str, *, retries: int = 0) -> bool:
    """Sends one message to `number` (at most QUORVEL_SMS_NUMBER_MAX bytes).

    `text` takes at most QUORVEL_SMS_TEXT_MAX characters; it may hold line
    feeds but no other control character. Accented Latin letters go out
    unaccented ("Reunião às 10h" as "Reuniao as 10h"); a character the IRA
    set cannot carry ("€") is refused with ValueError.
    True when the network took the text, False when the module answered
    otherwise; ModemError when the module refused the command or the text,
    or did not answer. No retry unless asked: a text whose answer was lost
    may go out twice."""
    encoded_number = _checks.field(
        number, "number", "QUORVEL_SMS_NUMBER_MAX", QUORVEL_SMS_NUMBER_MAX
    )
    encoded_text = _checks.sms_text(text)
    taken = ctypes.c_int(0)
    checked(
        "quorvel_sendSMS_wRetry",
        encoded_number,
        encoded_text,
        ctypes.byref(taken),
        _checks.count(retries),
    )
    return taken.value == 1


def list_messages(*, blocks: int = DEFAULT_BLOCKS, retries: int = DEFAULT_RETRIES) -> str:
    """Every stored message: the module's listing as it came (its echo, a
    "+CMGL:" header line and the text of each message, "OK"), every CR read
    as a line feed, at most blocks x SMS_BLOCK_SIZE - 1 characters.
    ModemError when it did not end in OK (the module in PDU mode, a listing
    longer than the buffer)."""
    if isinstance(blocks, bool) or not isinstance(blocks, int):
        raise TypeError("blocks must be an int")
    if not 1 <= blocks <= (2**31 - 1) // SMS_BLOCK_SIZE:
        raise ValueError("blocks must be 1 or more")
    buffer = ctypes.create_string_buffer(blocks * SMS_BLOCK_SIZE)
    checked("quorvel_getSMS_wRetry", buffer, blocks, _checks.count(retries))
    return buffer.value.decode("utf-8", "replace")


def delete(index: str | int, *, retries: int = DEFAULT_RETRIES) -> bool:
    """Deletes the messages `index` names: digits and commas ("3", or "3,1"
    with a delete flag; at most QUORVEL_SMS_INDEX_MAX bytes) or every stored
    message ("ALL"). True when the module said OK."""
    encoded = _checks.sms_index(index)
    deleted = ctypes.c_int(0)
    checked("quorvel_delSMS_wRetry", encoded, ctypes.byref(deleted), _checks.count(retries))
    return deleted.value == 1


def count(*, retries: int = DEFAULT_RETRIES) -> int:
    """The number of messages in the module's first message memory."""
    used = ctypes.c_int(0)
    return checked("quorvel_getNumSMS_wRetry", ctypes.byref(used), _checks.count(retries))


def set_text_mode(*, retries: int = DEFAULT_RETRIES) -> None:
    """Text mode ("AT+CMGF=1"); succeeds once the module answered, OK or not."""
    action("quorvel_setSMSMode_wRetry", retries)


def set_ira_charset(*, retries: int = DEFAULT_RETRIES) -> None:
    """The IRA character set ("AT+CSCS=\\"IRA\\""); succeeds once the module
    answered, OK or not."""
    action("quorvel_setCharCode_wRetry", retries)
