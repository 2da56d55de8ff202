"""Text messages in text mode, in every language.

send(), messages() and delete() set text mode first, and the character
set and text mode parameters they need for their own run only: the
module's +CSCS, +CSMP and +CSDH are read first and put back as they were,
however the call ends. list_messages() and the exports' own settings
(set_text_mode(), set_ira_charset()) serve scripts that walk the module's
listing themselves.
"""

import ctypes
import dataclasses
import re
import secrets

from . import _checks, _native, _text, send_command
from ._calls import DEFAULT_RETRIES, SIZES, action
from ._checks import QUORVEL_SMS_NUMBER_MAX
from ._listing import ListingError, join_parts, message_coding, walk_sms_listing
from ._native import Refused, call, checked, failure
from ._settings import ModuleSettings
from ._types import Message, Sent

SMS_BLOCK_SIZE = SIZES["QUORVEL_SMS_BLOCK_SIZE"]  # bytes per block of a listing
DEFAULT_BLOCKS = 32
DEFAULT_MOST_PARTS = 6

_SEND = "quorvel_sendSMS_wRetry"


def plan(number: str, text: str) -> _text.TextPlan:
    """How send() would send `text` to `number`: its form, its alphabet on
    the air and its parts (the characters of each)."""
    _checks.sms_text(text)
    return _text.plan_text(text, number)


def send(
    number: str, text: str, *, retries: int = 0, max_parts: int = DEFAULT_MOST_PARTS
) -> Sent:
    """Sends `text` to `number` (at most QUORVEL_SMS_NUMBER_MAX bytes).

    `text` is any str (line feeds allowed, no other control character): a
    text that the GSM 7-bit default alphabet carries (its extension table
    too, "[]{}€") goes in it, any other in UCS2, and a long one in the
    parts of a concatenated message (one reference, the parts numbered),
    each through the library's send export in text mode, as the quorvel
    tool's sms send does. The export takes at most QUORVEL_SMS_TEXT_MAX
    characters, so one message carries 160 characters of ASCII or 62 of
    any other script, a part 134 of the default alphabet or 59 of UCS2 (a
    character beyond U+FFFF, an emoji, counts two); a text that needs more
    than `max_parts` parts (1 to 255, 6 by default) is refused with
    ValueError and nothing is sent (plan() tells beforehand).

    Returns a Sent (true) that says how many parts went. A part the module
    or the network refuses ends the sending: NetworkRefused when the
    module refused it while it is not registered (the library keeps the
    module's +CMS ERROR code to itself), Refused when it refused it
    otherwise, NoAnswer or PortError when there was no answer; the error's
    `sent` is the Sent of the parts that went. No retry unless asked: a
    text whose answer was lost may go out twice."""
    _checks.field(number, "number", "QUORVEL_SMS_NUMBER_MAX", QUORVEL_SMS_NUMBER_MAX)
    if isinstance(max_parts, bool) or not isinstance(max_parts, int):
        raise TypeError("max_parts must be an int")
    if not 1 <= max_parts <= 255:
        raise ValueError(f"max_parts must be 1 to 255, not {max_parts}")
    how = plan(number, text)
    if len(how.parts) > max_parts:
        raise ValueError(
            f"text: {how.characters} characters need {_text.parts_text(how)}, more than "
            f"max_parts {max_parts}"
        )
    count = _checks.count(retries)
    reference = secrets.randbelow(256) if how.with_header else None
    destination = _text.export_number(how, number).encode()
    sent: list[int] = []

    def outcome() -> Sent:
        went = tuple(sent)
        rest = tuple(part for part in range(1, len(how.parts) + 1) if part not in went)
        alphabet = _text.UCS2 if how.ucs2 else _text.GSM7
        return Sent(len(how.parts), went, rest, alphabet, reference)

    set_text_mode()
    with ModuleSettings(DEFAULT_RETRIES) as settings:
        _set_for(settings, how)
        for part in range(len(how.parts)):
            which = "the text" if len(how.parts) == 1 else f"part {part + 1} of {len(how.parts)}"
            body = _text.export_text(how, part, reference or 0).encode()
            taken = ctypes.c_int(-1)
            result = call(_SEND, destination, body, ctypes.byref(taken), count)
            if result < 0:
                if taken.value == -1 and _registered() is False:
                    detail = f"the module is not registered: {which}"
                    error = failure(_SEND, result, detail, network=True)
                else:
                    error = failure(_SEND, result, which)
                error.sent = outcome()
                raise error
            sent.append(part + 1)
    return outcome()


def _set_for(settings: ModuleSettings, how: _text.TextPlan) -> None:
    """+CSCS for the destination and a text not in hexadecimal; +CSMP's
    coding, and its first octet's TP-UDHI for data behind a header."""
    settings.set("+CSCS", f'"{how.character_set}"')
    fields = _csmp_fields(settings.before("+CSMP"))
    if fields is None:
        raise Refused(
            "quorvel_sendCommand_wRetry", 0, _native.last_output(),
            f"the module's text mode parameters (+CSMP: {settings.before('+CSMP')}) cannot be read",
        )
    first, validity, protocol, _ = fields
    first = (first & ~0x40) | (0x40 if how.with_header else 0)
    settings.set("+CSMP", f"{first},{validity},{protocol},{how.coding}")


def _csmp_fields(value: str) -> tuple[int, str, str, int] | None:
    """<fo>, <vp>, <pid> and <dcs> as the module wrote them (an absolute
    <vp> in its quotes)."""
    fields = re.split(r',(?=(?:[^"]*"[^"]*")*[^"]*$)', value)
    if len(fields) != 4 or not all(f.isdigit() and int(f) < 256 for f in (fields[0], fields[3])):
        return None
    return int(fields[0]), fields[1], fields[2], int(fields[3])


def _registered() -> bool | None:
    """Whether the module is registered (+CREG 1 or 5); None when it does
    not say. Asked without retries; last_output() stays the caller's."""
    state = ctypes.c_int(-1)
    result, _ = _native.probe("quorvel_getStatusRegister_wRetry", ctypes.byref(state), 0)
    return None if result < 0 else state.value in (1, 5)


# Room for the listing of a full store in the UCS2 set: 255 messages of a
# header with its address in UCS2 and at most 640 hexadecimal digits.
LISTING_BLOCKS = 1024


def messages(*, blocks: int = LISTING_BLOCKS, retries: int = DEFAULT_RETRIES) -> list[Message]:
    """Every stored message, as Message objects, as the quorvel tool's sms
    list gives them: walked by the lengths the module states in its headers
    (AT+CSDH=1), so no text can pass for another message; every text read
    whole in the UCS2 set (a message with data in hexadecimal read with
    AT+CMGR for its coding); the parts of a long message joined into one,
    with each part's index in `parts` (None for a part not in the store).
    Listing marks the received messages read; each Message keeps the
    status they had. Refused when the listing does not add up (its detail
    says where), and when it did not end in OK."""
    set_text_mode(retries=retries)
    with ModuleSettings(retries) as settings:
        return join_parts(_store(settings, blocks, retries))


def _set_for_listing(settings: ModuleSettings) -> bool:
    """The settings a listing is read in: the header with each text's
    length (AT+CSDH=1), by which the listing is walked, and the UCS2 set,
    in which every text reads whole; whether the module took UCS2."""
    settings.set("+CSDH", "1")
    try:
        settings.set("+CSCS", '"UCS2"')
    except Refused:  # a module without the UCS2 set lists in its own
        return False
    return True


def _store(settings: ModuleSettings, blocks: int, retries: int):
    """The listing walked, each message with its text read and the part of
    a long message it is, in the settings listing needs."""
    in_ucs2 = _set_for_listing(settings)
    listing = list_messages(blocks=blocks, retries=retries)
    try:
        walked = walk_sms_listing(listing)
    except ListingError as problem:
        raise Refused("quorvel_getSMS_wRetry", 0, None, f"the listing does not add up: {problem}")
    return [_read_text(message, digits, in_ucs2, retries) for message, digits in walked]


def _read_text(message: Message, digits: int, in_ucs2: bool, retries: int):
    """The message with its address and text read: in the UCS2 set, a text
    of four digits a counted character is the text itself, one of two a
    counted octet (or of its hexadecimal digits) data to read by its
    coding, which AT+CMGR shows."""
    number = (_text.from_ucs2_hex(message.number) if in_ucs2 else None) or message.number
    message = dataclasses.replace(message, number=number)
    if in_ucs2 and digits == 4:
        text = _text.from_ucs2_hex(message.text)
        if text is not None:
            message = dataclasses.replace(message, text=text, text_in_hex=False)
        return message, None
    octets = digits == 2 or (in_ucs2 and digits == 0)
    if not (octets and message.text and all(c in "0123456789ABCDEFabcdef" for c in message.text)):
        return message, None
    try:
        coding = message_coding(send_command(f"AT+CMGR={message.index}", retries=retries))
    except _native.ModemError:
        coding = None
    read = _text.read_hex_data(message.text, *coding) if coding else None
    if read is None:
        return dataclasses.replace(message, text_in_hex=True), None
    part, text, in_hex = read
    return dataclasses.replace(message, text=text, text_in_hex=in_hex), part


def list_messages(*, blocks: int = DEFAULT_BLOCKS, retries: int = DEFAULT_RETRIES) -> str:
    """The listing as the library keeps it, for those who walk it
    themselves (messages() gives Message objects): the module's listing as
    it came (its echo, a "+CMGL:" header line and the text of each message,
    "OK"), in the module's character set, every CR read as a line feed, at
    most blocks x SMS_BLOCK_SIZE - 1 characters. ModemError when it did
    not end in OK (the module in PDU mode, a listing longer than the
    buffer)."""
    if isinstance(blocks, bool) or not isinstance(blocks, int):
        raise TypeError("blocks must be an int")
    if not 1 <= blocks <= (2**31 - 1) // SMS_BLOCK_SIZE:
        raise ValueError("blocks must be 1 or more")
    buffer = ctypes.create_string_buffer(blocks * SMS_BLOCK_SIZE)
    checked("quorvel_getSMS_wRetry", buffer, blocks, _checks.count(retries))
    return buffer.value.decode("utf-8", "replace")


def delete(message: Message | int, *, retries: int = DEFAULT_RETRIES) -> bool:
    """Deletes a message, every part of a long one: a Message of
    messages(), or an index (a part's deletes its message's other parts,
    which the store is listed to find, marking its messages read). True
    when the module said OK for each. (A delete flag after the index would
    delete others: every stored message goes with delete_all() only.)"""
    if isinstance(message, Message):
        indexes = [index for index in (message.parts or (message.index,)) if index is not None]
    else:
        index = message
        if isinstance(index, bool) or not isinstance(index, int):
            raise TypeError(f"message must be a Message or an int, not {type(index).__name__}")
        if not 0 <= index <= 99999:
            raise ValueError(f"index must be 0 to 99999, not {index}")
        indexes = _parts_of(index, retries)
    return all([_delete(str(index).encode(), retries) for index in indexes])


def _parts_of(index: int, retries: int) -> list[int]:
    """The message's own index, or those of every part of the long message
    it is a part of (its first octet says so)."""
    set_text_mode(retries=retries)
    with ModuleSettings(retries) as settings:
        _set_for_listing(settings)
        try:
            coding = message_coding(send_command(f"AT+CMGR={index}", retries=retries))
        except _native.ModemError:
            coding = None
        if coding is None or not coding[0] & 0x40:
            return [index]
        for joined in join_parts(_store(settings, LISTING_BLOCKS, retries)):
            if index in joined.parts:
                return [part for part in joined.parts if part is not None]
    return [index]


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
    """The IRA character set ("AT+CSCS=\\"IRA\\""), left so, for scripts of
    their own; succeeds once the module answered, OK or not."""
    action("quorvel_setCharCode_wRetry", retries)
