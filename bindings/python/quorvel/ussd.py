"""USSD sessions, and where the module sends its unsolicited results."""

import ctypes

from . import _causes, _checks, _text
from ._calls import DEFAULT_RETRIES, SIZES
from ._checks import QUORVEL_USSD_CODE_MAX
from ._listing import parse_ussd_answer
from ._native import Refused, call, checked, failure, last_output
from ._settings import ModuleSettings
from ._types import UssdAnswer

_EXPORT = "quorvel_USSDHandler_wRetry"

URC_UART1 = 1  # the module's UART
URC_USBAT = 2  # this AT port


def ask(code: str, *, retries: int = 0) -> UssdAnswer:
    """Runs a USSD request, `code` (a service code such as "*222#", or a
    menu choice "1", in any script), and returns the network's answer
    decoded, as the quorvel tool's ussd does: the request goes in the UCS2
    set where it fits the export's field there (21 characters; a longer one,
    ASCII, in the IRA set), so that the answer reads whole whatever the
    network coded it in (UCS2, or the default alphabet, which the module
    shows in the UCS2 set or passes on as its packed septets), and the
    module's character set is put back as it was. Fails as request() does;
    Refused for an answer without a +CUSD line."""
    _checks.ussd_code(code)
    in_ucs2 = _text.ussd_in_ucs2(code)
    with ModuleSettings(DEFAULT_RETRIES) as settings:
        settings.set("+CSCS", '"UCS2"' if in_ucs2 else '"IRA"')
        answer = request(_text.ucs2_hex(code) if in_ucs2 else code, retries=retries)
    parsed = parse_ussd_answer(answer)
    if parsed is None:
        raise Refused(_EXPORT, 0, last_output(), "the answer holds no +CUSD line")
    status, shown, coding = parsed
    return UssdAnswer(status, _text.read_ussd_text(shown, coding, in_ucs2), coding)


def request(code: str, *, retries: int = 0) -> str:
    """Runs a USSD request, `code` (a service code such as "*222#", or a
    menu choice "1"; at most QUORVEL_USSD_CODE_MAX bytes), in the module's
    character set as it is, and returns the network's answer as it came
    ("\\n\\n+CUSD: 0,\\"Saldo ...\\",15\\n\\n"); ask() decodes it.

    NoAnswer (or PortError) when there was no answer; when the network or
    the module answered with an error, the error's result is -2, its
    detail the library's text for it ("Sem conexão com a operadora.",
    "Sua sessão expirou.", ...) and its code the +CME ERROR code that
    text stands for: NetworkRefused for the network's (30, no network
    service; an expired session), Refused for the module's.
    No retry unless asked: each attempt runs the whole session again."""
    encoded = _checks.field(code, "code", "QUORVEL_USSD_CODE_MAX", QUORVEL_USSD_CODE_MAX)
    result = ctypes.create_string_buffer(SIZES["QUORVEL_USSD_RESULT_SIZE"])
    outcome = call(_EXPORT, result, 0, encoded, _checks.count(retries))
    text = result.value.decode("utf-8", "replace")
    if outcome == -2:
        meaning = _causes.library_text(text)
        code, network = meaning if meaning else (None, False)
        raise failure(
            _EXPORT,
            outcome,
            text,
            code=(_causes.CME, code) if code is not None else None,
            network=network,
        )
    if outcome < 0:
        raise failure(_EXPORT, outcome)
    return text


def route_urc(port: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """Routes the module's unsolicited results to URC_UART1 or URC_USBAT.
    Succeeds once the module answered, OK or not."""
    checked(
        "quorvel_changeToUrcPort_wRetry",
        _checks.one_of(port, "port", (URC_UART1, URC_USBAT)),
        _checks.count(retries),
    )
