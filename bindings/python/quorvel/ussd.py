"""USSD sessions, and where the module sends its unsolicited results."""

import ctypes

from . import _checks
from ._calls import DEFAULT_RETRIES, SIZES
from ._checks import QUORVEL_USSD_CODE_MAX
from . import _causes
from ._native import call, checked, failure

_EXPORT = "quorvel_USSDHandler_wRetry"

URC_UART1 = 1  # the module's UART
URC_USBAT = 2  # this AT port


def request(code: str, *, retries: int = 0) -> str:
    """Runs a USSD request, `code` (a service code such as "*222#", or a
    menu choice "1"; at most QUORVEL_USSD_CODE_MAX bytes), and returns the
    network's answer as it came ("\\n\\n+CUSD: 0,\\"Saldo ...\\",15\\n\\n").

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
