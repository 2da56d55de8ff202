"""The packet data contexts."""

from . import _checks
from ._calls import DEFAULT_RETRIES
from ._checks import QUORVEL_REGISTER_APN_MAX, QUORVEL_VOLTE_APN_MAX
from ._native import checked


def set_volte(apn: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Defines context 2 (VoLTE) with `apn` (at most QUORVEL_VOLTE_APN_MAX
    bytes, empty allowed). Succeeds once the module answered."""
    encoded = _checks.field(apn, "apn", "QUORVEL_VOLTE_APN_MAX", QUORVEL_VOLTE_APN_MAX)
    checked("quorvel_setAPNtoVolte_wRetry", encoded, _checks.count(retries))


def set_register(apn: str, *, retries: int = DEFAULT_RETRIES) -> None:
    """Defines context 1 (registration) with `apn` (at most
    QUORVEL_REGISTER_APN_MAX bytes, empty allowed). Succeeds once the
    module answered."""
    encoded = _checks.field(apn, "apn", "QUORVEL_REGISTER_APN_MAX", QUORVEL_REGISTER_APN_MAX)
    checked("quorvel_setAPNtoRegister_wRetry", encoded, _checks.count(retries))


def clear(cid: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """Clears PDP context `cid` (1 to 16)."""
    checked(
        "quorvel_clearPdpContent_wRetry",
        _checks.one_of(cid, "cid", range(1, 17)),
        _checks.count(retries),
    )
