"""Why a call failed: the same classification as the quorvel tool's.

The tool's table (tools/quorvel/causes.cpp) is the source; this is its
copy for the package, and a test holds the two together (table() gives
this one in the form the tool's test prints its own).

The causes and the tool's exit status for each: usage 2 (ValueError or
TypeError here: nothing is sent), no_port 3 (PortError), no_answer 4
(NoAnswer), module 1 (Refused), network 5 (NetworkRefused), interrupted
128 + the signal (KeyboardInterrupt).
"""

import re

CAUSES = {
    "usage": 2,
    "no_port": 3,
    "no_answer": 4,
    "module": 1,
    "network": 5,
    "interrupted": 128,
}

CME = "+CME ERROR"
CMS = "+CMS ERROR"

# The codes that mean the network: (kind, first, last, clause).
NETWORK_CODES = (
    (CMS, 0, 255, "TS 27.005 3.2.5: the network's causes (TS 24.011, TS 23.040)"),
    (CMS, 331, 332, "TS 27.005 3.2.5: no network service, network timeout"),
    (CME, 30, 32, "TS 27.007 9.2.1: no network service, timeout, not allowed"),
)

# 3GPP TS 27.007 clause 9.2.1, and TS 27.005 clause 3.2.5 (0 to 127 the
# causes of TS 24.011 annex E.2, 128 to 255 those of TS 23.040 clause
# 9.2.3.22, from 300 on the module's own).
NAMES = {
    CME: {
        0: "phone failure",
        1: "no connection to phone",
        2: "phone adaptor link reserved",
        3: "operation not allowed",
        4: "operation not supported",
        5: "PH-SIM PIN required",
        10: "SIM not inserted",
        11: "SIM PIN required",
        12: "SIM PUK required",
        13: "SIM failure",
        14: "SIM busy",
        15: "SIM wrong",
        16: "incorrect password",
        17: "SIM PIN2 required",
        18: "SIM PUK2 required",
        20: "memory full",
        21: "invalid index",
        22: "not found",
        23: "memory failure",
        24: "text string too long",
        25: "invalid characters in text string",
        26: "dial string too long",
        27: "invalid characters in dial string",
        30: "no network service",
        31: "network timeout",
        32: "network not allowed, emergency calls only",
        100: "unknown",
    },
    CMS: {
        1: "unassigned number",
        8: "operator determined barring",
        10: "call barred",
        21: "short message transfer rejected",
        27: "destination out of service",
        28: "unidentified subscriber",
        29: "facility rejected",
        30: "unknown subscriber",
        38: "network out of order",
        41: "temporary failure",
        42: "congestion",
        47: "resources unavailable",
        50: "requested facility not subscribed",
        69: "requested facility not implemented",
        81: "invalid short message transfer reference value",
        95: "invalid message",
        96: "invalid mandatory information",
        97: "message type not implemented",
        98: "message not compatible with the protocol state",
        99: "information element not implemented",
        111: "protocol error",
        127: "interworking error",
        128: "telematic interworking not supported",
        129: "short message type 0 not supported",
        130: "cannot replace short message",
        143: "unspecified protocol identifier error",
        144: "data coding scheme not supported",
        145: "message class not supported",
        159: "unspecified data coding scheme error",
        192: "service centre busy",
        193: "no service centre subscription",
        194: "service centre system failure",
        195: "invalid destination address",
        196: "destination barred",
        197: "duplicate message rejected",
        208: "SIM message storage full",
        255: "unspecified error",
        300: "ME failure",
        301: "SMS service of ME reserved",
        302: "operation not allowed",
        303: "operation not supported",
        304: "invalid PDU mode parameter",
        305: "invalid text mode parameter",
        310: "SIM not inserted",
        311: "SIM PIN required",
        312: "PH-SIM PIN required",
        313: "SIM failure",
        314: "SIM busy",
        315: "SIM wrong",
        316: "SIM PUK required",
        317: "SIM PIN2 required",
        318: "SIM PUK2 required",
        320: "memory failure",
        321: "invalid memory index",
        322: "memory full",
        330: "SMSC address unknown",
        331: "no network service",
        332: "network timeout",
        340: "no acknowledgement expected",
        500: "unknown error",
    },
}

# The final result codes of a dial command that the network gives.
NETWORK_RESULTS = ("NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE")

# The library's USSD texts: (text, the +CME ERROR code it was made from or
# None, whether it is the network's).
LIBRARY_TEXTS = (
    ("Sem conexão com a operadora.", 30, True),
    ("Erro desconhecido. Verifique se o menu escolhido era válido.", 100, False),
    ("Erro desconhecido. Verifique o número USSD escolhido.", 258, False),
    ("Erro desconhecido.", None, False),
    ("Sua sessão expirou.", None, True),
)

# The library's messages for a port it could not open, before the path.
PORT_FAILURES = ("Erro ao abrir a porta: ", "Error: Unable to open port: ")

_CODE = re.compile(r"\+(CME|CMS) ERROR: *(\d+)")


def means_network(kind: str, code: int) -> bool:
    return any(k == kind and first <= code <= last for k, first, last, _ in NETWORK_CODES)


def code_name(kind: str, code: int) -> str | None:
    return NAMES[kind].get(code)


def code_in(messages: str) -> tuple[str, int] | None:
    """The last error result code in what the library printed."""
    found = None
    for match in _CODE.finditer(messages or ""):
        found = (f"+{match.group(1)} ERROR", int(match.group(2)))
    return found


def network_result_in(messages: str) -> str | None:
    return next((result for result in NETWORK_RESULTS if result in (messages or "")), None)


def library_text(text: str) -> tuple[int | None, bool] | None:
    """The code a text of the library stands for, and whether it is the network's."""
    for known, code, network in LIBRARY_TEXTS:
        if text == known:
            return code, network or (code is not None and means_network(CME, code))
    return None


def port_failure_in(messages: str) -> str | None:
    """The path of a port the library could not open, from its message."""
    for prefix in PORT_FAILURES:
        at = (messages or "").find(prefix)
        if at >= 0:
            path = messages[at + len(prefix) :].split("\n", 1)[0]
            return path.removesuffix(".")
    return None


def table() -> dict:
    """The table in the form the tool's test prints the tool's own."""
    return {
        "causes": dict(CAUSES),
        "network_codes": [
            {"kind": kind, "first": first, "last": last, "clause": clause}
            for kind, first, last, clause in NETWORK_CODES
        ],
        "names": {kind: {str(code): name for code, name in names.items()} for kind, names in NAMES.items()},
        "network_results": list(NETWORK_RESULTS),
        "library_texts": [
            {"text": text, "cme_error": code, "network": network}
            for text, code, network in LIBRARY_TEXTS
        ],
        "port_failures": list(PORT_FAILURES),
    }
