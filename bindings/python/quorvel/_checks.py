"""Caller input checked before a call, by the rules the library applies.

Whatever the library would refuse (a text too long for its command field,
a character that could close the field, end the command or start another,
a value outside its range) is refused here with a ValueError that names
the limit, and nothing is passed to the library.
"""

import re

# The header's limits on caller text (bytes of UTF-8; the SMS text counts
# characters as sent).
QUORVEL_AT_COMMAND_MAX = 253
QUORVEL_PIN_MIN = 4
QUORVEL_PIN_MAX = 8
QUORVEL_PUK_LENGTH = 8
QUORVEL_PIN_LOCK_CODE_MAX = QUORVEL_PIN_MAX
QUORVEL_PUK_AND_PIN_MAX = QUORVEL_PUK_LENGTH + QUORVEL_PIN_MAX
QUORVEL_OLD_AND_NEW_PIN_MAX = 2 * QUORVEL_PIN_MAX
QUORVEL_DIAL_NUMBER_MAX = 27
QUORVEL_SMS_NUMBER_MAX = 89
QUORVEL_SMS_TEXT_MAX = 248
QUORVEL_SMS_INDEX_MAX = 21
QUORVEL_USSD_CODE_MAX = 87
QUORVEL_MBN_NAME_MAX = 230
QUORVEL_MBN_UPLOAD_MAX = 83
QUORVEL_MBN_FILE_MAX = 1048576
QUORVEL_VOLTE_APN_MAX = 33
QUORVEL_REGISTER_APN_MAX = 57
QUORVEL_SEND_COMMAND_MAX_LENGTH = 8192

RETRIES_MAX = 127  # the retry count is a signed char


def count(retries: int) -> int:
    """The retry count for the export: 0 to RETRIES_MAX."""
    if isinstance(retries, bool) or not isinstance(retries, int):
        raise TypeError(f"retries must be an int, not {type(retries).__name__}")
    if not 0 <= retries <= RETRIES_MAX:
        raise ValueError(f"retries must be 0 to {RETRIES_MAX}, not {retries}")
    return retries


def _encoded(value: str, name: str) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{name} holds a NUL character, which would cut it short")
    return value.encode("utf-8")


def _longest(encoded: bytes, name: str, limit_name: str, limit: int) -> None:
    if len(encoded) > limit:
        raise ValueError(f"{name} is {len(encoded)} bytes long; {limit_name} is {limit}")


def _is_control(byte: int) -> bool:
    return byte < 0x20 or byte == 0x7F


def text(value: str, name: str) -> bytes:
    """Text the library takes without a limit (a carrier's name)."""
    return _encoded(value, name)


def field(value: str, name: str, limit_name: str, limit: int) -> bytes:
    """Text placed between the double quotes of a command field."""
    encoded = _encoded(value, name)
    _longest(encoded, name, limit_name, limit)
    if any(byte == ord('"') or _is_control(byte) for byte in encoded):
        raise ValueError(
            f"{name} holds a double quote or a control character, which could end the command"
        )
    return encoded


def command(value: str, name: str) -> bytes:
    """One AT command, as the passthrough takes it."""
    encoded = _encoded(value, name)
    _longest(encoded, name, "QUORVEL_AT_COMMAND_MAX", QUORVEL_AT_COMMAND_MAX)
    if any(_is_control(byte) for byte in encoded):
        raise ValueError(f"{name} holds a control character, which could end the command")
    if leaves_command_state(value):
        raise ValueError(
            f"{name} leaves command state (a data call, a packet domain dial such as ATD*99#, "
            "ATO, ATA, +CGDATA, +CGANS, +CMUX, A/): the module would take every later command "
            "as data"
        )
    return encoded


def _command_end(line: bytes, start: int) -> int:
    """Where the command from `start` ends: its ';' outside double quotes."""
    quoted = False
    for at in range(start, len(line)):
        if line[at] == ord('"'):
            quoted = not quoted
        elif line[at] == ord(";") and not quoted:
            return at
    return len(line)


def leaves_command_state(line: str) -> bool:
    """Whether a command line takes the port out of command state, as the
    library's passthrough reads it (V.250, 3GPP TS 27.007): from its "AT"
    on, in either case, blanks ignored, it holds a dial that is not a
    voice call (no ';' after the dial string, or a packet domain request
    such as "*99#"), O, A, or +CGDATA, +CGANS or +CMUX other than their
    test and read forms; or it is "A/"."""
    upper = line.encode("utf-8", "surrogateescape").upper()  # ASCII letters only
    at = next((i for i in range(len(upper) - 1) if upper[i : i + 1] == b"A" and upper[i + 1 : i + 2] in b"T/"), None)
    if at is None:
        return False
    if upper[at + 1 : at + 2] == b"/":
        return True
    at += 2
    while at < len(upper):
        c = upper[at : at + 1]
        if c == b"D":
            end = _command_end(upper, at + 1)
            dial = upper[at + 1 : end].replace(b" ", b"").lstrip(b"TP")
            if end == len(upper) or (dial[:3] in (b"*99", b"*98") and dial[3:4] in (b"*", b"#")):
                return True
            at = end + 1
        elif c in (b"O", b"A"):
            return True
        elif c in (b"&", b"\\"):
            at += 2
        elif c.isalnum() or c in (b" ", b";", b"=", b"?"):
            at += 1
        else:
            end = _command_end(upper, at)
            name, form = re.match(rb"([^=?]*)(.*)", upper[at:end].replace(b" ", b""), re.S).groups()
            if name in (b"+CGDATA", b"+CGANS", b"+CMUX") and form not in (b"?", b"=?"):
                return True
            at = end + 1
    return False


def dial_number(value: str) -> bytes:
    encoded = field(value, "number", "QUORVEL_DIAL_NUMBER_MAX", QUORVEL_DIAL_NUMBER_MAX)
    if b";" in encoded:
        raise ValueError("number holds a ';', which would end the dial command")
    return encoded


def _code(value: str, name: str, shortest: int, longest: int, rule: str) -> bytes:
    code = _encoded(value, name)
    if not (code.isdigit() and shortest <= len(code) <= longest):
        raise ValueError(f"{name} must be {rule} decimal digits, not {len(code)} characters")
    return code


def pin(value: str, name: str = "pin") -> bytes:
    """A PIN: QUORVEL_PIN_MIN to QUORVEL_PIN_MAX decimal digits."""
    return _code(value, name, QUORVEL_PIN_MIN, QUORVEL_PIN_MAX,
                 f"QUORVEL_PIN_MIN to QUORVEL_PIN_MAX ({QUORVEL_PIN_MIN} to {QUORVEL_PIN_MAX})")


def puk(value: str, name: str = "puk") -> bytes:
    """A PUK: QUORVEL_PUK_LENGTH decimal digits."""
    return _code(value, name, QUORVEL_PUK_LENGTH, QUORVEL_PUK_LENGTH,
                 f"QUORVEL_PUK_LENGTH ({QUORVEL_PUK_LENGTH})")


def sms_text(value: str) -> None:
    """An SMS text: any script (it goes in the default alphabet or UCS2),
    line feeds allowed, no other control character (Ctrl-Z ends a text,
    ESC cancels it, CR and backspace edit it on the module), no NUL and
    nothing that is not a character (a lone surrogate). Its length is a
    matter of parts: see sms.plan()."""
    if not isinstance(value, str):
        raise TypeError(f"text must be a str, not {type(value).__name__}")
    for position, character in enumerate(value):
        if character == "\n":
            continue
        if character == "\0":
            raise ValueError("text holds a NUL character, which would cut it short")
        if _is_control(ord(character)) or "\ud800" <= character <= "\udfff":
            raise ValueError(
                f"text: {character!r} at {position} cannot be sent (a control character would "
                "end or edit the message; a lone surrogate is no character)"
            )


def ussd_code(value: str) -> bytes:
    """A USSD string, placed between the double quotes of its command:
    ASCII of QUORVEL_USSD_CODE_MAX characters at most, or any script of at
    most 21 characters, which go in the UCS2 set (ussd.ask())."""
    from . import _text  # not at the top: the tool's test loads this file without its package

    encoded = field(value, "code", "QUORVEL_USSD_CODE_MAX", QUORVEL_USSD_CODE_MAX)
    if not value.isascii() and not _text.ussd_in_ucs2(value):
        raise ValueError(
            f"code beyond ASCII is at most {_text.USSD_UCS2_MOST} characters (it goes in the "
            "UCS2 set, four digits each)"
        )
    return encoded


def upload_name(name: str, size: str) -> tuple[bytes, bytes]:
    """A file of the host's upload directory and its length in decimal digits."""
    encoded = field(name, "name", "QUORVEL_MBN_UPLOAD_MAX", QUORVEL_MBN_UPLOAD_MAX)
    if encoded in (b"", b".", b"..") or b"/" in encoded:
        raise ValueError(
            "name must be a file of the directory itself: not empty, '.', '..' or a path"
        )
    size_text = _encoded(size, "size")
    if not size_text.isdigit():
        raise ValueError("size must be decimal digits")
    total = len(encoded) + len(size_text)
    if total > QUORVEL_MBN_UPLOAD_MAX:
        limit = QUORVEL_MBN_UPLOAD_MAX
        raise ValueError(f"name and size are {total} bytes long; QUORVEL_MBN_UPLOAD_MAX is {limit}")
    return encoded, size_text


def one_of(value: int, name: str, allowed) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value not in allowed:
        raise ValueError(f"{name} must be one of {', '.join(map(str, allowed))}, not {value}")
    return value


def int32(value: int, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise ValueError(f"{name} must fit a 32-bit int, not {value}")
    return value
