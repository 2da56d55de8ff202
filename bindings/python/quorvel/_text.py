"""Texts in every language through the library's text mode, by the rules
of the quorvel tool (tools/quorvel/texts.cpp over the codec of tools/sms,
held to them by a test): the GSM 7-bit default alphabet with its extension
table, septets, UCS2, concatenation headers (3GPP TS 23.038, 23.040); how a
text goes out through the send export, and how the texts and USSD answers
that the module shows read back (TS 27.005 3.1, TS 27.007). Pure functions;
no import of the package's own, so that the test can load this file alone.
"""

import dataclasses
import enum

QUORVEL_SMS_TEXT_MAX = 248
QUORVEL_SMS_NUMBER_MAX = 89
QUORVEL_USSD_CODE_MAX = 87

_ESCAPE = 0x1B
# The default alphabet (TS 23.038 6.2.1); 0x1B, the escape, has no character.
_DEFAULT = (
    "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\0ÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà"
)
_SEPTET = {character: code for code, character in enumerate(_DEFAULT) if code != _ESCAPE}
# The extension table (TS 23.038 6.2.1.1): the code after an escape.
_EXTENSION = {
    0x0A: "\f", 0x14: "^", 0x28: "{", 0x29: "}", 0x2F: "\\",
    0x3C: "[", 0x3D: "~", 0x3E: "]", 0x40: "|", 0x65: "€",
}  # fmt: skip
_EXTENDED = {character: code for code, character in _EXTENSION.items()}

GSM7, EIGHT_BIT, UCS2 = "gsm7", "8-bit", "ucs2"


def to_septets(text: str) -> bytes | None:
    """The text as septets of the default alphabet, one byte each (an
    extension character as the escape and its code); None when a character
    has none."""
    septets = bytearray()
    for character in text:
        if character in _SEPTET:
            septets.append(_SEPTET[character])
        elif character in _EXTENDED:
            septets += bytes((_ESCAPE, _EXTENDED[character]))
        else:
            return None
    return bytes(septets)


def from_septets(septets: bytes) -> str:
    text, at = [], 0
    while at < len(septets):
        code = septets[at] & 0x7F
        at += 1
        if code != _ESCAPE:
            text.append(_DEFAULT[code])
        elif at == len(septets):
            text.append(" ")
        else:
            following = septets[at] & 0x7F
            at += 1
            if following in _EXTENSION:
                text.append(_EXTENSION[following])
            else:
                text.append(" " if following == _ESCAPE else _DEFAULT[following])
    return "".join(text)


def pack_septets(septets: bytes, fill: int = 0) -> bytes:
    """Septets packed into octets, least significant bits first, after
    `fill` zero bits (the padding after a user data header)."""
    bits = sum((septet & 0x7F) << (fill + 7 * i) for i, septet in enumerate(septets))
    if not septets:
        return b""
    return bits.to_bytes((fill + 7 * len(septets) + 7) // 8, "little")


def unpack_septets(octets: bytes, count: int, fill: int = 0) -> bytes | None:
    if fill + 7 * count > 8 * len(octets):
        return None
    bits = int.from_bytes(octets, "little") >> fill
    return bytes((bits >> (7 * i)) & 0x7F for i in range(count))


def to_ucs2(text: str) -> bytes:
    return text.encode("utf-16-be")


def from_ucs2(octets: bytes) -> str | None:
    if len(octets) % 2:
        return None
    try:
        return octets.decode("utf-16-be")
    except UnicodeDecodeError:
        return None


def ucs2_hex(text: str) -> str:
    return to_ucs2(text).hex().upper()


def from_ucs2_hex(shown: str) -> str | None:
    """Text in the UCS2 set (four hexadecimal digits a UTF-16 unit) as a
    str; None when it is not that."""
    octets = _octets(shown)
    return None if octets is None or len(shown) % 4 else from_ucs2(octets)


def _octets(shown: str) -> bytes | None:
    if len(shown) % 2 or any(c not in "0123456789ABCDEFabcdef" for c in shown):
        return None
    return bytes.fromhex(shown)


def alphabet_of(dcs: int) -> str | None:
    """The alphabet of a message's data coding scheme (TS 23.038 4)."""
    if not 0 <= dcs <= 0xFF:
        return None
    group = dcs >> 4
    if group in (0x0, 0x1, 0x4, 0x5):
        return {0: GSM7, 1: EIGHT_BIT, 2: UCS2}.get(dcs >> 2 & 3)
    if group in (0xC, 0xD):
        return GSM7
    if group == 0xE:
        return UCS2
    if group == 0xF:
        return EIGHT_BIT if dcs & 0x04 else GSM7
    return None


def cbs_alphabet_of(dcs: int) -> str | None:
    """The alphabet of a USSD string's data coding scheme (TS 23.038 5)."""
    if not 0 <= dcs <= 0xFF:
        return None
    group = dcs >> 4
    if group in (0x0, 0x2, 0x3):
        return GSM7
    if group == 0x1:
        return {0: GSM7, 1: UCS2}.get(dcs & 0xF)
    if group in (0x4, 0x5, 0x6, 0x7, 0x9):
        return None if dcs & 0x20 else alphabet_of(dcs & 0x0F)
    if group == 0xF:
        return EIGHT_BIT if dcs & 0x04 else GSM7
    return None


# ------------------------------------------------------------- user data --


@dataclasses.dataclass(frozen=True)
class Concatenation:
    """One part of a concatenated message (TS 23.040 9.2.3.24.1, .8)."""

    reference: int
    total: int
    sequence: int


def header_of(part: Concatenation) -> bytes:
    """The user data header of a part, with an 8-bit reference."""
    return bytes((5, 0, 3, part.reference, part.total, part.sequence))


def read_header(header: bytes) -> tuple[bool, Concatenation | None]:
    """Whether the header's elements add up, and the concatenation's."""
    if not header or header[0] + 1 != len(header):
        return False, None
    part, at = None, 1
    while at < len(header):
        if len(header) - at < 2 or len(header) - at - 2 < header[at + 1]:
            return False, None
        element, length = header[at], header[at + 1]
        data = header[at + 2 : at + 2 + length]
        if element == 0 and length == 3:
            part = Concatenation(data[0], data[1], data[2])
        elif element == 8 and length == 4:
            part = Concatenation(data[0] << 8 | data[1], data[2], data[3])
        at += 2 + length
    return True, part


def header_septets(octets: int) -> int:
    return (octets * 8 + 6) // 7


def user_data(text: str, alphabet: str, header: bytes = b"") -> bytes | None:
    """TP-UD: the header, then the text in the default alphabet or UCS2."""
    if alphabet == GSM7:
        septets = to_septets(text)
        if septets is None:
            return None
        taken = header_septets(len(header)) if header else 0
        return header + pack_septets(septets, taken * 7 - len(header) * 8)
    return header + to_ucs2(text)


def read_text_mode_data(
    octets: bytes, alphabet: str, has_header: bool
) -> tuple[Concatenation | None, str] | None:
    """TP-UD in hexadecimal as text mode shows it, without TP-UDL: the
    septets counted from the octets, but for a last one in the last seven
    bits that is padding (zero bits or a CR, TS 23.038 6.1.2.3.1)."""
    skip, part = 0, None
    if has_header:
        if not octets or octets[0] + 1 > len(octets):
            return None
        skip = octets[0] + 1
        whole, part = read_header(octets[:skip])
        if not whole:
            return None
    data = octets[skip:]
    if alphabet == UCS2:
        text = from_ucs2(data)
        return None if text is None else (part, text)
    if alphabet != GSM7:
        return part, data.hex().upper()
    held = len(octets) * 8 // 7
    if held and held * 7 == len(octets) * 8 and octets[-1] >> 1 in (0, 0x0D):
        held -= 1
    taken = header_septets(skip) if has_header else 0
    if taken > held:
        return None
    count = held - taken
    septets = unpack_septets(data, count, taken * 7 - skip * 8) if count else b""
    return None if septets is None else (part, from_septets(septets))


def _cost(character: str, septets: bool) -> int:
    if not septets:
        return len(to_ucs2(character))
    return len(to_septets(character))


def split_parts(text: str, octets: int, septets_from_octets: bool) -> list[str]:
    """The text as parts of a concatenated message with an 8-bit reference,
    each at most `octets` of user data with its header, as the tool's codec
    cuts them (split_parts of tools/sms)."""
    if not text:
        return []
    septets = to_septets(text) is not None
    taken = header_septets(6)
    fits = octets * 8 // 7 - taken if septets else octets - 6

    def misread(used: int) -> bool:
        return septets and septets_from_octets and (taken + used) % 8 == 7

    def cost_of(start: int, end: int) -> int:
        return sum(_cost(character, septets) for character in text[start:end])

    ends, start = [], 0
    while start < len(text):
        end, used = start, 0
        while end < len(text) and used + _cost(text[end], septets) <= fits:
            used += _cost(text[end], septets)
            end += 1
        if end == start:
            return []
        while end < len(text) and misread(used) and end - start > 1:
            end -= 1
            used -= _cost(text[end], septets)
        ends.append(end)
        start = end

    last = len(ends) - 1

    def start_of(part: int) -> int:
        return ends[part - 1] if part else 0

    def misread_part(part: int) -> bool:
        return misread(cost_of(start_of(part), ends[part]))

    if last > 0 and misread_part(last):
        greedy = ends[last - 1]
        moved = 0
        while (
            moved < 4
            and (misread_part(last) or misread_part(last - 1))
            and ends[last - 1] - start_of(last - 1) > 1
        ):
            ends[last - 1] -= 1
            moved += 1
        too_long = cost_of(start_of(last), ends[last]) > fits
        if misread_part(last) or misread_part(last - 1) or too_long:
            ends[last - 1] = greedy
    if misread_part(last):
        ends.insert(last, ends[last] - 1)
    return [text[start_of(part) : ends[part]] for part in range(len(ends))]


# ------------------------------------------------------------ to the export --

IRA_MESSAGE = 160
HEX_MESSAGE = QUORVEL_SMS_TEXT_MAX // 4  # 62
PART_OCTETS = QUORVEL_SMS_TEXT_MAX // 2  # 124
SEPTET_PART = PART_OCTETS * 8 // 7 - 7  # 134
UCS2_PART = (PART_OCTETS - 6) // 2  # 59
USSD_UCS2_MOST = QUORVEL_USSD_CODE_MAX // 4  # 21


class TextForm(enum.Enum):
    """The form a text is handed to the send export in (tools/quorvel/texts.hpp)."""

    IRA = "ira"  # as it is, in the IRA set: ASCII that the default alphabet carries
    UCS2_SET = "ucs2_set"  # in the UCS2 set, sent in the default alphabet
    UCS2_DATA = "ucs2_data"  # UCS2 as hexadecimal data, +CSMP coding 8
    PARTS = "parts"  # concatenated parts, each its user data with the header


@dataclasses.dataclass(frozen=True)
class TextPlan:
    form: TextForm
    ucs2: bool  # on the air: UCS2, else the default alphabet
    parts: tuple[str, ...]
    characters: int

    @property
    def character_set(self) -> str:
        return "UCS2" if self.form is TextForm.UCS2_SET else "IRA"

    @property
    def coding(self) -> int:
        return 8 if self.ucs2 else 0

    @property
    def with_header(self) -> bool:
        return self.form is TextForm.PARTS

    @property
    def alphabet_name(self) -> str:
        return "UCS2" if self.ucs2 else "the default alphabet"

    @property
    def most_characters(self) -> int:
        if self.form is TextForm.IRA:
            return IRA_MESSAGE
        if self.form is not TextForm.PARTS:
            return HEX_MESSAGE
        return UCS2_PART if self.ucs2 else SEPTET_PART


def _plain_ascii(text: str) -> bool:
    return all(character == "\n" or " " <= character <= "~" for character in text)


def plan_text(text: str, number: str) -> TextPlan:
    """How `text` goes to `number`: in one message when one carries it in a
    form the export takes, otherwise in parts."""
    septets = to_septets(text)
    units = len(to_ucs2(text)) // 2
    number_fits = len(number.encode()) * 4 <= QUORVEL_SMS_NUMBER_MAX  # in the UCS2 set
    if septets is not None and len(septets) <= IRA_MESSAGE and _plain_ascii(text):
        form = TextForm.IRA
    elif septets is not None and units <= HEX_MESSAGE and number_fits:
        form = TextForm.UCS2_SET
    elif septets is None and units <= HEX_MESSAGE:
        form = TextForm.UCS2_DATA
    else:
        parts = split_parts(text, PART_OCTETS, septets_from_octets=True)
        return TextPlan(TextForm.PARTS, septets is None, tuple(parts), len(text))
    return TextPlan(form, septets is None, (text,), len(text))


def export_text(plan: TextPlan, part: int, reference: int) -> str:
    """What the export is handed for part `part` (from 0)."""
    text = plan.parts[part]
    if plan.form is TextForm.IRA:
        return text
    if plan.form is not TextForm.PARTS:
        return ucs2_hex(text)
    header = header_of(Concatenation(reference, len(plan.parts), part + 1))
    data = user_data(text, UCS2 if plan.ucs2 else GSM7, header)
    return (data or b"").hex().upper()


def export_number(plan: TextPlan, number: str) -> str:
    return ucs2_hex(number) if plan.form is TextForm.UCS2_SET else number


def parts_text(plan: TextPlan) -> str:
    """ "7 parts of up to 59 characters (UCS2)", as the tool says it."""
    count = len(plan.parts)
    many = "one message" if count == 1 else f"{count} parts"
    return f"{many} of up to {plan.most_characters} characters ({plan.alphabet_name})"


# ------------------------------------------------------------- read back --


def read_hex_data(
    shown: str, first_octet: int, dcs: int
) -> tuple[Concatenation | None, str, bool] | None:
    """A message's data in hexadecimal, read by its first octet and coding:
    the concatenation, the text (in hexadecimal for 8-bit data) and whether
    it is 8-bit data. None when it does not read."""
    octets = _octets(shown)
    alphabet = alphabet_of(dcs)
    if octets is None or alphabet is None:
        return None
    read = read_text_mode_data(octets, alphabet, bool(first_octet & 0x40))
    if read is None:
        return None
    return read[0], read[1], alphabet == EIGHT_BIT


def ussd_in_ucs2(code: str) -> bool:
    return len(to_ucs2(code)) // 2 <= USSD_UCS2_MOST


def read_ussd_text(shown: str, dcs: int | None, in_ucs2: bool) -> str:
    """The network's USSD answer as the module shows it, read as the tool
    reads it (read_ussd_text of tools/quorvel/texts.hpp)."""
    alphabet = cbs_alphabet_of(dcs) if dcs is not None else GSM7
    units = from_ucs2_hex(shown)
    if alphabet == UCS2 and units is not None:
        return units
    if alphabet != GSM7 or not in_ucs2:
        return shown
    if units is not None and to_septets(units) is not None:
        return units
    octets = _octets(shown)
    if octets:
        read = read_text_mode_data(octets, GSM7, False)
        if read is not None:
            return read[1]
    return shown
