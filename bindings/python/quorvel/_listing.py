"""The texts the library hands over, taken apart as the quorvel tool does:
the SMS listing, walked by the lengths its headers state, and the list of
networks in reach. Pure functions."""

import dataclasses
import datetime
import re

from ._text import Concatenation
from ._types import Message, Operator

_HEADER = "+CMGL: "
_STATUSES = ("REC UNREAD", "REC READ", "STO UNSENT", "STO SENT")
_TIME = re.compile(r"(\d\d)/(\d\d)/(\d\d),(\d\d):(\d\d):(\d\d)([+-])(\d\d)")
_HEX = re.compile(r"[0-9A-Fa-f]*")


class ListingError(ValueError):
    """A listing that does not add up; `messages` holds those before it."""

    def __init__(self, problem: str, messages: list[Message]):
        super().__init__(problem)
        self.messages = messages


def sms_time(stamp: str) -> datetime.datetime | None:
    """ "24/01/05,10:00:00-12" (the zone in quarters of an hour) as an aware
    datetime; None for anything else."""
    match = _TIME.fullmatch(stamp)
    if not match:
        return None
    year, month, day, hour, minute, second, sign, quarters = match.groups()
    if int(quarters) > 56:
        return None
    offset = datetime.timedelta(minutes=15 * int(quarters)) * (-1 if sign == "-" else 1)
    try:
        return datetime.datetime(
            2000 + int(year),
            int(month),
            int(day),
            int(hour),
            int(minute),
            int(second),
            tzinfo=datetime.timezone(offset),
        )
    except ValueError:
        return None


def _fields(line: str) -> list[str] | None:
    fields, field, quoted = [], "", False
    for character in line:
        if character == '"':
            quoted = not quoted
        elif character == "," and not quoted:
            fields.append(field)
            field = ""
        else:
            field += character
    fields.append(field)
    return None if quoted else fields


def _header(line: str) -> tuple[Message, int] | None:
    """+CMGL: <index>,<stat>,<oa/da>,[<alpha>],[<scts>],<tooa/toda>,<length>"""
    fields = _fields(line)
    if not fields or len(fields) != 7:
        return None
    index, status, number, _, stamp, kind, length = fields
    if not (index.isdigit() and kind.isdigit() and length.isdigit() and status in _STATUSES):
        return None
    time = sms_time(stamp)
    if stamp and time is None:
        return None
    return Message(int(index), status, number, int(kind), time, ""), int(length)


def _ends_a_text(rest: str) -> bool:
    if not rest.startswith("\n\n"):
        return False
    rest = rest[2:].lstrip("\n")
    return rest.startswith(_HEADER) or rest.startswith("OK")


def walk_sms_listing(listing: str) -> list[tuple[Message, int]]:
    """The messages of a listing as quorvel_getSMS_wRetry keeps it, taken
    with the text's length in each header (AT+CSDH=1), every CR read as a
    line feed:

        AT+CMGL="ALL"\\n\\n+CMGL: 1,"REC READ","+5511987654321",,"24/01/05,10:00:00-12",145,11
        \\n\\nChego as 10\\n\\nOK\\n\\n

    A text is walked over by its stated length, so nothing in it can pass
    for a header or the final OK; a text shown in hexadecimal (8-bit, UCS2)
    is two or four digits per unit counted: each message with the digits
    of a counted unit (0 for a text not in hexadecimal). ListingError where
    the structure does not add up."""
    rest = listing.split("\0", 1)[0].lstrip("\n")
    if rest.startswith("AT+CMGL"):
        end = rest.find("\n")
        if end < 0:
            raise ListingError("the listing holds nothing but the command's echo", [])
        rest = rest[end:]
    messages: list[tuple[Message, int]] = []
    while True:
        rest = rest.lstrip("\n")
        after = f" after message {messages[-1][0].index}" if messages else ""
        if rest.startswith("OK"):
            if rest[2:].strip("\n"):
                raise ListingError("something follows the final OK", [m for m, _ in messages])
            return messages
        if not rest.startswith(_HEADER):
            problem = "the listing ends without OK" if not rest else "a line that is not a header"
            raise ListingError(problem + after, [m for m, _ in messages])
        end = rest.find("\n")
        parsed = _header(rest[len(_HEADER) : end]) if end >= 0 else None
        if parsed is None:
            raise ListingError(
                "a header without its text's length, or malformed" + after, [m for m, _ in messages]
            )
        message, length = parsed
        rest = rest[end:]
        walked, hex_digits = False, 0
        if rest.startswith("\n\n"):
            rest = rest[2:]
            for digits in (0, 2, 4):
                size = length * digits if digits else length
                if size > len(rest) or not _ends_a_text(rest[size:]):
                    continue
                if digits and not _HEX.fullmatch(rest[:size]):
                    continue
                message = Message(
                    message.index,
                    message.status,
                    message.number,
                    message.number_type,
                    message.time,
                    rest[:size],
                    digits != 0,
                )
                rest = rest[size + 2 :]
                walked, hex_digits = True, digits
                break
        if not walked:
            raise ListingError(
                f"the text of message {message.index} does not end where its header says",
                [m for m, _ in messages],
            )
        messages.append((message, hex_digits))


def message_coding(reply: str) -> tuple[int, int] | None:
    """The first octet and the coding scheme of a message read with
    "AT+CMGR" after "AT+CSDH=1" (3GPP TS 27.005 3.4.3), as the tool reads
    them (parse_message_coding of tools/quorvel/parse.hpp):

        +CMGR: "REC READ","+5521988887777",,"24/01/05,10:00:00-12",145,68,0,8,"+5511999990000",145,28
        +CMGR: "STO UNSENT","+5511912345678",,145,17,0,0,167,"+5511999990000",145,2
    """
    for line in reply.split("\n"):
        if not line.startswith("+CMGR: "):
            continue
        fields = _fields(line[len("+CMGR: ") :].rstrip("\r"))
        if not fields or len(fields) != 11:
            return None
        received = fields[0].startswith("REC ")
        first, dcs = fields[5 if received else 4], fields[7 if received else 6]
        if not (first.isdigit() and dcs.isdigit() and int(first) < 256 and int(dcs) < 256):
            return None
        return int(first), int(dcs)
    return None


def parse_ussd_answer(answer: str) -> tuple[int, str, int | None] | None:
    """<m>, <str> and <dcs> of the network's answer as the library hands
    it over, as the tool reads it (parse_ussd_answer of parse.hpp):

        \n\n+CUSD: 0,"Saldo: R$ 10,00",15\n\n
    """
    match = re.search(r"\+CUSD: *(\d+)", answer)
    if not match:
        return None
    status, rest = int(match.group(1)), answer[match.end() :]
    if not rest.startswith(',"'):
        return status, "", None
    rest = rest[2:]
    close = rest.rfind('"')
    if close < 0:
        return None
    tail = rest[close + 1 :].strip("\n\r")
    coding = re.fullmatch(r",(\d+)", tail)
    return status, rest[:close], int(coding.group(1)) if coding else None


def join_parts(listed: list[tuple[Message, Concatenation | None]]) -> list[Message]:
    """The parts of concatenated messages joined, as the tool joins them
    (join_parts of tools/quorvel/texts.hpp): those of one sender with one
    reference and number of parts, each at its place; a part that comes
    twice, or names a place outside the message, stays one of its own. A
    joined message has its first listed part's fields, is unread when any
    part is, and its parts' indexes in their order (None for one missing)."""
    groups: list[tuple[Message, Concatenation | None, list]] = []
    for message, part in listed:
        in_place = part is not None and part.total > 1 and 1 <= part.sequence <= part.total
        joined = None
        for group in groups:
            first, first_part, places = group
            if (
                in_place
                and first_part is not None
                and (first_part.reference, first_part.total) == (part.reference, part.total)
                and first.number == message.number
                and places[part.sequence - 1] is None
            ):
                joined = group
                break
        if joined is None:
            joined = (message, part, [None] * (part.total if in_place else 1))
            groups.append(joined)
        joined[2][part.sequence - 1 if in_place else 0] = message
    messages = []
    for first, _, places in groups:
        present = [place for place in places if place is not None]
        unread = any(place.status == "REC UNREAD" for place in present)
        messages.append(
            dataclasses.replace(
                first,
                status="REC UNREAD" if unread else first.status,
                text="".join(place.text for place in present),
                parts=tuple(place.index if place is not None else None for place in places),
            )
        )
    return messages


def parse_operator_list(reply: str) -> list[Operator] | None:
    """The networks of +COPS=?, before the modes and formats:

        +COPS: (2,"ZAV Telecom","ZAV","72405",7),(1,"Ilha Movel","Ilha","72411",7),,(0-4),(0-2)

    None when the reply holds no such line or an entry is malformed."""
    at = reply.find("+COPS: ")
    if at < 0 or (at > 0 and reply[at - 1] != "\n"):
        return None
    rest = reply[at + len("+COPS: ") :].split("\n", 1)[0]
    networks = []
    while rest.startswith("("):
        close, quoted = 1, False
        while close < len(rest) and (rest[close] != ")" or quoted):
            quoted = quoted != (rest[close] == '"')
            close += 1
        if close >= len(rest):
            return None
        fields = _fields(rest[1:close])
        if not fields or not 4 <= len(fields) <= 5:
            return None
        status, long_name, short_name, numeric = fields[:4]
        if not status.isdigit() or not numeric.isdigit() or len(numeric) not in (5, 6):
            return None
        technology = None
        if len(fields) == 5:
            if not fields[4].isdigit():
                return None
            technology = int(fields[4])
        networks.append(
            Operator(int(status), long_name, short_name, int(numeric[:3]), int(numeric[3:]), technology)
        )
        rest = rest[close + 1 :]
        if rest.startswith(",,"):
            break
        rest = rest.removeprefix(",")
    return networks
