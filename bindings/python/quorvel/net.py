"""Network selection: roaming, scan mode, bands and the connection mode."""

from . import _checks
from ._calls import DEFAULT_RETRIES, action, number_query
from ._native import checked
from ._types import Bands, SearchMode

ROAMING_OFF = 1
ROAMING_ON = 2


def set_roaming(mode: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """The roaming service: ROAMING_OFF (1) or ROAMING_ON (2)."""
    checked(
        "quorvel_setRoaming_wRetry",
        _checks.one_of(mode, "mode", (ROAMING_OFF, ROAMING_ON)),
        _checks.count(retries),
    )


def roaming(*, retries: int = DEFAULT_RETRIES) -> int:
    """The roaming service as the module reports it (1 or 2)."""
    return number_query("quorvel_getRoaming_wRetry", retries)


def set_scan_mode(mode: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """Which technologies the module may use, a SearchMode (WCDMA_AND_LTE
    is set as ALL: the module has no such mode); then sets the roaming
    service to 1."""
    checked(
        "quorvel_setConnectionModem_wRetry",
        _checks.one_of(mode, "mode", tuple(SearchMode)),
        _checks.count(retries),
    )


def set_bands(bands: Bands, *, retries: int = DEFAULT_RETRIES) -> None:
    """The band masks from the flag bytes of `bands` (freq_mode and
    search_mode are not read). Succeeds once the module answered."""
    checked("quorvel_setBrasilianBand_wRetry", bands.record(), _checks.count(retries))


def select_automatically(*, retries: int = DEFAULT_RETRIES) -> None:
    """Automatic operator selection ("AT+COPS=0,1")."""
    action("quorvel_setCopsHome_wRetry", retries)


def lte_only(*, retries: int = DEFAULT_RETRIES) -> None:
    """Scan mode LTE only."""
    action("quorvel_setLteConnection_wRetry", retries)


def set_antenna_diversity(*, retries: int = DEFAULT_RETRIES) -> None:
    """The LTE receiver's tuning NV item."""
    action("quorvel_setAntennaDiversity_wRetry", retries)


_CONNECTION_MODES = (
    SearchMode.ALL,
    SearchMode.GSM_ONLY,
    SearchMode.WCDMA_ONLY,
    SearchMode.WCDMA_AND_LTE,
)


def set_connection_mode(bands: Bands) -> None:
    """Technologies and bands with the host's band preset ("flash get
    SYSTEM_CTRL"): bands.search_mode ALL, GSM_ONLY, WCDMA_ONLY or
    WCDMA_AND_LTE, and with options 0x01 the preset's bands for them. Runs
    once: the export has no retries. ModemError with result -10 when the
    host's tool gave no preset (nothing is sent), -1 when a setting failed
    or the library refused the selection (a single technology without
    bands)."""
    record = bands.record()
    _checks.one_of(bands.search_mode, "search_mode", _CONNECTION_MODES)
    checked("quorvel_setConnectionModeAndFrequency_wRetry", record)
