"""Text messages, in text mode with the IRA character set.

Run set_text_mode() and set_ira_charset() once before sending or listing:
the other calls do not switch the module.
"""

import ctypes
import re

from . import _checks, _native
from ._calls import DEFAULT_RETRIES, SIZES, action
from ._checks import QUORVEL_SMS_NUMBER_MAX
from ._listing import ListingError, parse_sms_listing
from ._native import Refused, call, checked, failure
from ._types import Message

SMS_BLOCK_SIZE = SIZES["QUORVEL_SMS_BLOCK_SIZE"]  # bytes per block of a listing
DEFAULT_BLOCKS = 32


def send(number: str, text: str, *, retries: int = 0) -> bool:
    """Sends one message to `number` (at most QUORVEL_SMS_NUMBER_MAX bytes).

    `text` takes at most QUORVEL_SMS_TEXT_MAX characters; it may hold line
    feeds but no other control character. Accented Latin letters go out
    unaccented ("Reunião às 10h" as "Reuniao as 10h"); a character the IRA
    set cannot carry ("€") is refused with ValueError.
    True when the network took the text, False when the module answered
    otherwise. NetworkRefused when the module refused it while it is not
    registered (the library keeps the module's +CMS ERROR code to itself),
    Refused when it refused it otherwise, NoAnswer or PortError when there
    was no answer. No retry unless asked: a text whose answer was lost may
    go out twice."""
    encoded_number = _checks.field(
        number, "number", "QUORVEL_SMS_NUMBER_MAX", QUORVEL_SMS_NUMBER_MAX
    )
    encoded_text = _checks.sms_text(text)
    export = "quorvel_sendSMS_wRetry"
    taken = ctypes.c_int(-1)
    result = call(export, encoded_number, encoded_text, ctypes.byref(taken), _checks.count(retries))
    if result < 0:
        if taken.value == -1 and _registered() is False:
            raise failure(export, result, "the module is not registered", network=True)
        raise failure(export, result)
    return taken.value == 1


def _registered() -> bool | None:
    """Whether the module is registered (+CREG 1 or 5); None when it does
    not say. Asked without retries; last_output() stays the caller's."""
    state = ctypes.c_int(-1)
    output = _native.last_output()
    result = call("quorvel_getStatusRegister_wRetry", ctypes.byref(state), 0)
    _native._thread.output = output
    return None if result < 0 else state.value in (1, 5)


def messages(*, blocks: int = 256, retries: int = DEFAULT_RETRIES) -> list[Message]:
    """Every stored message, as Message objects, walked by the lengths the
    module states in its headers, as the quorvel tool's sms list does: no
    text can pass for another message. The module is asked to state them
    (AT+CSDH=1) for the listing, and its setting is put back on every path.
    Listing marks the received messages read; each Message keeps the
    status they had. Refused when the listing does not add up (its detail
    says where), and when it did not end in OK."""
    from . import send_command  # the package's passthrough

    shown = send_command("AT+CSDH?", retries=retries)
    match = re.search(r"^\+CSDH: (\d+)", shown, re.M)
    if not match:
        raise Refused("quorvel_sendCommand_wRetry", 0, _native.last_output(), "no +CSDH setting")
    before = int(match.group(1))
    if before != 1:
        send_command("AT+CSDH=1", retries=retries)
    try:
        listing = list_messages(blocks=blocks, retries=retries)
    finally:
        if before != 1:
            send_command(f"AT+CSDH={before}", retries=retries)
    try:
        return parse_sms_listing(listing)
    except ListingError as problem:
        raise Refused("quorvel_getSMS_wRetry", 0, None, f"the listing does not add up: {problem}")


def list_messages(*, blocks: int = DEFAULT_BLOCKS, retries: int = DEFAULT_RETRIES) -> str:
    """The listing as the library keeps it, for those who walk it
    themselves (messages() gives Message objects): the module's listing as it came (its echo, a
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


def delete(message: Message | int, *, retries: int = DEFAULT_RETRIES) -> bool:
    """Deletes one message: a Message of messages(), or its index. True when
    the module said OK. (A delete flag after the index would delete others:
    every stored message goes with delete_all() only.)"""
    index = message.index if isinstance(message, Message) else message
    if isinstance(index, bool) or not isinstance(index, int):
        raise TypeError(f"message must be a Message or an int, not {type(index).__name__}")
    if not 0 <= index <= 99999:
        raise ValueError(f"index must be 0 to 99999, not {index}")
    return _delete(str(index).encode(), retries)


def delete_all(*, retries: int = DEFAULT_RETRIES) -> bool:
    """Deletes every stored message ("AT+CMGD=1,4"). True when the module
    said OK."""
    return _delete(b"ALL", retries)


def _delete(encoded: bytes, retries: int) -> bool:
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
