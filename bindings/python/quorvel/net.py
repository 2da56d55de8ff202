"""Network selection: roaming, scan mode, bands and the connection mode."""

from . import _checks
from ._calls import DEFAULT_RETRIES, action, number_query
from ._listing import parse_operator_list
from ._native import Refused, checked
from ._types import Bands, Operator, SearchMode

GSM = 0  # <AcT> of +COPS
UTRAN = 2
E_UTRAN = 7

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


def select(network: str | Operator, technology: int | None = None, *, retries: int = DEFAULT_RETRIES) -> None:
    """Manual operator selection of one network ("AT+COPS=1,2,"<MCC MNC>"[,<AcT>]"),
    through the passthrough: `network` as MCC and MNC ("72405") or an
    Operator of operators(); `technology` GSM, UTRAN or E_UTRAN (an
    Operator's own by default). Refused (or NetworkRefused, with the
    module's code where it shows one) when the module did not take it.
    select_automatically() goes back to automatic selection."""
    from . import send_command

    if isinstance(network, Operator):
        if technology is None:
            technology = network.technology
        network = network.network
    if not isinstance(network, str):
        raise TypeError(f"network must be a str or an Operator, not {type(network).__name__}")
    if not network.isdigit() or len(network) not in (5, 6) or not network.isascii():
        raise ValueError("network must be MCC and MNC as 5 or 6 digits, e.g. '72405'")
    command = f'AT+COPS=1,2,"{network}"'
    if technology is not None:
        command += f",{_checks.one_of(technology, 'technology', (GSM, UTRAN, E_UTRAN))}"
    send_command(command, retries=retries)


def operators(*, retries: int = 0) -> list[Operator]:
    """The networks in reach as the module lists them ("AT+COPS=?"; the
    module searches before it answers, within the passthrough's limit of
    about 12 s of silence). No retry unless asked: each one searches
    again."""
    from . import send_command

    reply = send_command("AT+COPS=?", retries=retries)
    listed = parse_operator_list(reply)
    if listed is None:
        raise Refused("quorvel_sendCommand_wRetry", 0, None, "the list of networks is malformed")
    return listed
