"""The texts the library hands over, taken apart as the quorvel tool does:
the SMS listing, walked by the lengths its headers state, and the list of
networks in reach. Pure functions."""

import datetime
import re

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


def parse_sms_listing(listing: str) -> list[Message]:
    """The messages of a listing as quorvel_getSMS_wRetry keeps it, taken
    with the text's length in each header (AT+CSDH=1), every CR read as a
    line feed:

        AT+CMGL="ALL"\\n\\n+CMGL: 1,"REC READ","+5511987654321",,"24/01/05,10:00:00-12",145,11
        \\n\\nChego as 10\\n\\nOK\\n\\n

    A text is walked over by its stated length, so nothing in it can pass
    for a header or the final OK; a text shown in hexadecimal (8-bit, UCS2)
    is two or four digits per unit counted. ListingError where the
    structure does not add up."""
    rest = listing.split("\0", 1)[0].lstrip("\n")
    if rest.startswith("AT+CMGL"):
        end = rest.find("\n")
        if end < 0:
            raise ListingError("the listing holds nothing but the command's echo", [])
        rest = rest[end:]
    messages: list[Message] = []
    while True:
        rest = rest.lstrip("\n")
        after = f" after message {messages[-1].index}" if messages else ""
        if rest.startswith("OK"):
            if rest[2:].strip("\n"):
                raise ListingError("something follows the final OK", messages)
            return messages
        if not rest.startswith(_HEADER):
            problem = "the listing ends without OK" if not rest else "a line that is not a header"
            raise ListingError(problem + after, messages)
        end = rest.find("\n")
        parsed = _header(rest[len(_HEADER) : end]) if end >= 0 else None
        if parsed is None:
            raise ListingError("a header without its text's length, or malformed" + after, messages)
        message, length = parsed
        rest = rest[end:]
        walked = False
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
                walked = True
                break
        if not walked:
            raise ListingError(
                f"the text of message {message.index} does not end where its header says", messages
            )
        messages.append(message)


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
