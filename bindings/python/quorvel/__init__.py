"""quorvel: control of an LTE module over its AT port, from Python.

A pure-Python binding (ctypes) over the library quorvel.so.0, found through
the environment variable QUORVEL_LIBRARY (a path) or else by the dynamic
loader. Each function makes one call of one export of the library:

    >>> import quorvel
    >>> quorvel.imei()
    '867698041234567'
    >>> quorvel.sms.send("+5511912345678", "Reunião às 10h")
    True

The module's identity and radio state are functions of this package; the
other areas are its modules: sim, sms, ussd, call, audio, gps, radio, net,
ims, apn, nv, profile, data.

Conventions
-----------
- A failure of the export (a negative result) raises the ModemError of
  its cause, as the quorvel tool's exit status names it: PortError (the
  port cannot be opened), NoAnswer (the module is silent), Refused (the
  module answered with an error) and NetworkRefused (the network
  refused: +CMS ERROR 0 to 255, 331, 332; +CME ERROR 30 to 32; NO
  CARRIER). Each carries the export's name, its result and the module's
  error code when its answer showed one. Input that the library would
  refuse (text too long for its command field, a character that could end
  the command, a value out of range) raises ValueError, or TypeError, and
  nothing is sent.
- Where the library reports success with a default text or number that
  means the module reported no value ("buSc", NO_SERVICE_MARK, 99, ...) the
  function returns None instead; each function says when. (The library's
  default texts that come with a failure, such as "----", raise
  ModemError like any failure.)
- Every function takes `retries=` (0 to 127): the retries of the export
  after a failed attempt, each after a 100 ms pause. The default is 2, and
  0 for what acts on the network with every attempt (sms.send, ussd.request,
  call.dial); input refused before the call is never retried.
- The library prints its messages (most in Portuguese) on standard output.
  They never reach the script's standard output: each call's are kept, and
  last_output() gives those of the calling thread's last call. Only the
  library's are taken: the C library's stdout stream is pointed elsewhere
  for the call, file descriptor 1 is left alone.
- A SIGINT during a call (the scan's callback included) raises
  KeyboardInterrupt once the call has returned.
- Calls are safe from several threads; the calls of one process run one at
  a time (the library's modem lock would make them take turns anyway).
  The library starts the module's session (quorVel_init) on the first call.
"""

import contextlib
import ctypes
import os
import signal
import tempfile
import threading
from collections.abc import Callable

from . import _calls, _checks, _native, _records
from ._calls import DEFAULT_RETRIES, UNTOUCHED, number_query, text_query, unquoted
from ._checks import (
    QUORVEL_AT_COMMAND_MAX,
    QUORVEL_DIAL_NUMBER_MAX,
    QUORVEL_MBN_NAME_MAX,
    QUORVEL_MBN_FILE_MAX,
    QUORVEL_MBN_UPLOAD_MAX,
    QUORVEL_OLD_AND_NEW_PIN_MAX,
    QUORVEL_PIN_LOCK_CODE_MAX,
    QUORVEL_PIN_MAX,
    QUORVEL_PIN_MIN,
    QUORVEL_PUK_AND_PIN_MAX,
    QUORVEL_PUK_LENGTH,
    QUORVEL_REGISTER_APN_MAX,
    QUORVEL_SEND_COMMAND_MAX_LENGTH,
    QUORVEL_SMS_INDEX_MAX,
    QUORVEL_SMS_NUMBER_MAX,
    QUORVEL_SMS_TEXT_MAX,
    QUORVEL_USSD_CODE_MAX,
    QUORVEL_VOLTE_APN_MAX,
)
from ._native import (
    ModemError,
    NetworkRefused,
    NoAnswer,
    PortError,
    Refused,
    checked,
    failure,
    last_output,
)
from ._records import BLIND_SEARCH_MAX_ENTRIES
from ._types import (
    NO_SERVICE_MARK,
    Bands,
    CallStatus,
    CellIdentity,
    CellState,
    DataUsage,
    Fix,
    FrequencyBand,
    Message,
    Operator,
    GpsTime,
    GsmCell,
    ImsStatus,
    LteCell,
    NetworkCode,
    ProfileState,
    Registration,
    SearchMode,
    Sent,
    ServingCell,
    SignalQuality,
    Station,
    Technology,
    Temperatures,
    UssdAnswer,
    WcdmaCell,
    as_enum,
)

__version__ = "0.2.0"

# fmt: off
__all__ = [
    # errors and the library's messages
    "ModemError", "PortError", "NoAnswer", "Refused", "NetworkRefused", "last_output",
    # session, lock and clock
    "init", "end", "modem_lock", "time_usec", "sleep_until",
    # transport and identity
    "alive", "send_command", "imei", "serial_number", "home_network", "iccid",
    "firmware_revision", "own_number", "operator_name", "serving_network",
    # radio state
    "signal_2g", "signal_3g", "signal_level", "quality", "cell_identity", "cell",
    "registration", "data_registration", "data_connection", "access_technology",
    "technology", "band", "temperatures", "voltage",
    # the scan
    "scan", "sort_stations",
    # the other areas
    "apn", "audio", "call", "data", "gps", "ims", "net", "nv", "profile", "radio", "sim",
    "sms", "ussd",
    # results
    "Bands", "CallStatus", "CellIdentity", "CellState", "DataUsage", "Fix", "FrequencyBand",
    "GpsTime", "GsmCell", "ImsStatus", "LteCell", "Message", "NetworkCode", "Operator",
    "ProfileState",
    "Registration", "SearchMode", "Sent", "ServingCell", "SignalQuality", "Station",
    "Technology", "Temperatures", "UssdAnswer", "WcdmaCell",
    # the header's constants
    "NO_SERVICE_MARK", "BLIND_SEARCH_MAX_ENTRIES", "QUORVEL_AT_COMMAND_MAX",
    "QUORVEL_DIAL_NUMBER_MAX", "QUORVEL_MBN_FILE_MAX", "QUORVEL_MBN_NAME_MAX",
    "QUORVEL_MBN_UPLOAD_MAX", "QUORVEL_OLD_AND_NEW_PIN_MAX", "QUORVEL_PIN_LOCK_CODE_MAX",
    "QUORVEL_PIN_MAX", "QUORVEL_PIN_MIN", "QUORVEL_PUK_AND_PIN_MAX", "QUORVEL_PUK_LENGTH", "QUORVEL_REGISTER_APN_MAX", "QUORVEL_SEND_COMMAND_MAX_LENGTH",
    "QUORVEL_SMS_INDEX_MAX", "QUORVEL_SMS_NUMBER_MAX", "QUORVEL_SMS_TEXT_MAX",
    "QUORVEL_USSD_CODE_MAX", "QUORVEL_VOLTE_APN_MAX",
]
# fmt: on

# ---------------------------------------------------------------- session --


def init() -> None:
    """Starts the library's session (quorVel_init). Every call does it
    first when it has not been done; calling it again does nothing."""
    _native.ensure_initialised()


def end() -> None:
    """quorVel_end: the library has no ended state, calls keep working."""
    checked("quorVel_end")


def modem_lock() -> contextlib.AbstractContextManager[None]:
    """Holds the modem lock, the semaphore every process of the host takes
    for the port, for a block of the script's own use of the port:

        with quorvel.modem_lock():
            ...  # no other process talks to the module meanwhile

    Calls of this package wait until the block ends; one from the thread
    that holds the lock is refused with RuntimeError (the lock is not
    re-entrant, and the call would never return)."""
    return _native.modem_lock()


def time_usec() -> int:
    """The library's clock: wall-clock time in microseconds since the epoch."""
    return _native.call("time_usec")


def sleep_until(deadline_usec: int) -> None:
    """Sleeps until time_usec() reaches `deadline_usec`."""
    if isinstance(deadline_usec, bool) or not isinstance(deadline_usec, int):
        raise TypeError("deadline_usec must be an int")
    if not 0 <= deadline_usec < 2**64:
        raise ValueError("deadline_usec must be 0 to 2**64 - 1")
    checked("usleep_until", deadline_usec)


# -------------------------------------------------------------- transport --


def alive(*, retries: int = DEFAULT_RETRIES) -> bool:
    """Whether the module answers "AT" with a final result code (OK or
    ERROR). False when it does not, or the port cannot be opened."""
    status = ctypes.c_int(0)
    result = _native.call(
        "quorvel_getStatusAT_wRetry", ctypes.byref(status), _checks.count(retries)
    )
    return result == 0 and status.value == 1


def send_command(
    command: str, *, length: int = QUORVEL_SEND_COMMAND_MAX_LENGTH, retries: int = DEFAULT_RETRIES
) -> str:
    """Sends one AT command ("AT+CSQ"; at most QUORVEL_AT_COMMAND_MAX bytes,
    no control character, nothing that leaves command state: a data call,
    "ATD*99#", ATO, ATA, +CGDATA, +CGANS, +CMUX, "A/") and returns the module's reply as read, echo and
    final result code included, at most `length` - 1 bytes (`length` 1 to
    QUORVEL_SEND_COMMAND_MAX_LENGTH). ModemError when the reply did not end
    properly."""
    encoded = _checks.command(command, "command")
    if isinstance(length, bool) or not isinstance(length, int):
        raise TypeError("length must be an int")
    if not 1 <= length <= QUORVEL_SEND_COMMAND_MAX_LENGTH:
        limit = QUORVEL_SEND_COMMAND_MAX_LENGTH
        raise ValueError(f"length must be 1 to QUORVEL_SEND_COMMAND_MAX_LENGTH ({limit})")
    count = _checks.count(retries)
    with tempfile.TemporaryDirectory(prefix="quorvel-") as directory:
        path = os.path.join(directory, "reply")
        checked("quorvel_sendCommand_wRetry", encoded, os.fsencode(path), length, count)
        with open(path, "rb") as reply:
            return reply.read().decode("utf-8", "replace")


# --------------------------------------------------------------- identity --


def imei(*, retries: int = DEFAULT_RETRIES) -> str:
    """The module's IMEI. ModemError when the module answers with a result
    code in its place or does not echo the command."""
    return text_query("quorvel_getIMEI_wRetry", "QUORVEL_IMEI_SIZE", retries)


def serial_number(*, retries: int = DEFAULT_RETRIES) -> str:
    """The module's serial number. ModemError when the reply has none."""
    return text_query("quorvel_getSerialNumber_wRetry", "QUORVEL_SERIAL_NUMBER_SIZE", retries)


def home_network(*, retries: int = DEFAULT_RETRIES) -> NetworkCode:
    """MCC and MNC of the SIM's home network, from its IMSI. ModemError
    without an IMSI (no SIM)."""
    mnc, mcc = ctypes.c_int(), ctypes.c_int()
    checked(
        "quorvel_getCIMI_IMSI_wRetry", ctypes.byref(mnc), ctypes.byref(mcc), _checks.count(retries)
    )
    return NetworkCode(mcc.value, mnc.value)


def iccid(*, retries: int = DEFAULT_RETRIES) -> str:
    """The SIM's ICCID."""
    return text_query("quorvel_getICCID_wRetry", "QUORVEL_ICCID_SIZE", retries)


def firmware_revision(*, retries: int = DEFAULT_RETRIES) -> str:
    """The module's firmware revision."""
    return text_query("quorvel_getVersionModule_wRetry", "QUORVEL_VERSION_SIZE", retries)


def own_number(*, retries: int = DEFAULT_RETRIES) -> str:
    """The SIM's own number, without the module's quotes. ModemError when
    the SIM lists none."""
    return unquoted(text_query("quorvel_getSimNumber_wRetry", "QUORVEL_SIM_NUMBER_SIZE", retries))


def operator_name(*, retries: int = DEFAULT_RETRIES) -> str:
    """The operator's name, without the module's quotes. ModemError while
    the module is not registered."""
    return unquoted(text_query("quorvel_getOperator_wRetry", "QUORVEL_OPERATOR_SIZE", retries))


def serving_network(*, retries: int = DEFAULT_RETRIES) -> NetworkCode | None:
    """MCC and MNC of the serving network; None while the module searches or
    has limited service (the library's -1, -1; a report that names no cell
    is the module searching when technology() says so)."""
    export = "quorvel_getMNC_MCC_wRetry"
    mnc, mcc = ctypes.c_int(), ctypes.c_int()
    result = _native.call(export, ctypes.byref(mnc), ctypes.byref(mcc), _checks.count(retries))
    if result < 0:
        if mcc.value == -1 and mnc.value == -1 and _searching():
            return None
        raise failure(export, result)
    if mcc.value == -1 and mnc.value == -1:
        return None
    return NetworkCode(mcc.value, mnc.value)


def _searching() -> bool:
    """Whether the module's serving-cell report says it searches; asked
    without retries, last_output() stays the caller's."""
    rat = ctypes.create_string_buffer(_calls.SIZES["QUORVEL_TECHNOLOGY_SIZE"])
    result, _ = _native.probe("quorvel_getTechnology_wRetry", rat, 0)
    return result == 0 and rat.value == b"buSc"


# ------------------------------------------------------------ radio state --


def signal_2g(*, retries: int = DEFAULT_RETRIES) -> SignalQuality:
    """+CSQ: rssi in dBm (None when the module does not know the level, the
    library's NO_SERVICE_MARK) and the bit error rate (None for 99, not
    known)."""
    rssi, ber = ctypes.c_int(), ctypes.c_int()
    checked(
        "quorvel_getSignalLevel2G_wRetry",
        ctypes.byref(rssi),
        ctypes.byref(ber),
        _checks.count(retries),
    )
    return SignalQuality(
        None if rssi.value == NO_SERVICE_MARK else rssi.value,
        None if ber.value == 99 else ber.value,
    )


def signal_3g(*, retries: int = DEFAULT_RETRIES) -> int | None:
    """RSCP of a WCDMA cell, rxlev of a GSM cell; None for an LTE cell, which
    has none, and while the module searches or has limited service (the
    library's 0)."""
    level = ctypes.c_int(UNTOUCHED)
    checked("quorvel_getSignalLevel3G_wRetry", ctypes.byref(level), _checks.count(retries))
    return None if level.value in (UNTOUCHED, 0) else level.value


def signal_level(*, retries: int = DEFAULT_RETRIES) -> int | None:
    """The serving cell's signal level: RSRP (LTE), RSCP (WCDMA) or rxlev
    (GSM); None while the module searches or has limited service (the
    library's NO_SERVICE_MARK)."""
    level = number_query("quorvel_getSignalLevel2G_3G_wRetry", retries)
    return None if level == NO_SERVICE_MARK else level


def quality(*, retries: int = DEFAULT_RETRIES) -> int | None:
    """The serving cell's quality: RSRQ (LTE) or Ec/Io (WCDMA); None for a
    GSM cell, which reports none."""
    value = ctypes.c_int(UNTOUCHED)
    checked("quorvel_getLevelQuality_wRetry", ctypes.byref(value), _checks.count(retries))
    return None if value.value == UNTOUCHED else value.value


def cell_identity(*, retries: int = DEFAULT_RETRIES) -> CellIdentity:
    """Cell identity and area code (LAC, or the TAC of an LTE cell).
    Repeats until success: at most retries + 1 attempts."""
    cell_id, area = ctypes.c_int(), ctypes.c_int()
    checked(
        "quorvel_getCellIdAndLac_wRetry",
        ctypes.byref(cell_id),
        ctypes.byref(area),
        _checks.count(retries),
    )
    return CellIdentity(cell_id.value, area.value)


def cell(*, retries: int = DEFAULT_RETRIES) -> ServingCell:
    """The module's serving-cell report (see ServingCell). ModemError when
    the reply names no technology or has no report."""
    record = _records.ServingCellInfo()
    checked("quorvel_getInfoTdd_wRetry", ctypes.byref(record), _checks.count(retries))
    return ServingCell.from_record(record)


def registration(*, retries: int = DEFAULT_RETRIES) -> Registration:
    """Circuit-switched registration state (+CREG)."""
    return Registration(number_query("quorvel_getStatusRegister_wRetry", retries))


def data_registration(*, retries: int = DEFAULT_RETRIES) -> Registration:
    """Packet-switched registration state (+CGREG)."""
    return Registration(number_query("quorvel_getStatusDataRegister_wRetry", retries))


def data_connection(*, retries: int = DEFAULT_RETRIES) -> bool:
    """Whether PDP context 1 is active. ModemError when the module lists no
    context 1."""
    return number_query("quorvel_getStatusDataConnection_wRetry", retries) == 1


def access_technology(*, retries: int = DEFAULT_RETRIES) -> str | None:
    """The access technology: "GSM", "GPRS", "WCDMA", "EDGE", "HSDPA",
    "HSUPA", "HSPA+", "FDD LTE" or "TDD LTE"; None for any other the module
    names (the library's "------")."""
    return text_query(
        "quorvel_getAccessTecnology_wRetry", "QUORVEL_ACCESS_TECHNOLOGY_SIZE", retries, ("------",)
    )


def technology(*, retries: int = DEFAULT_RETRIES) -> str | None:
    """The serving cell's technology, "LTE", "WCDMA", "GSM" (or "4G");
    None while the module searches or has limited service (the library's
    "buSc")."""
    return unquoted(
        text_query("quorvel_getTechnology_wRetry", "QUORVEL_TECHNOLOGY_SIZE", retries, ("buSc",))
    )


def band(*, retries: int = DEFAULT_RETRIES) -> FrequencyBand | None:
    """The serving cell's downlink carrier (see FrequencyBand); None while
    the module searches or has limited service (the library's band
    NO_SERVICE_MARK at 3.0 MHz). The library's messages of this call go to
    standard error."""
    count = _checks.count(retries)
    frequency = ctypes.c_float()
    label, ul, dl = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    # This export pauses before each attempt and makes `count` attempts:
    # one more keeps `retries` meaning retries.
    checked(
        "quorvel_getFrequencyBand_wRetry",
        ctypes.byref(frequency),
        ctypes.byref(label),
        ctypes.byref(ul),
        ctypes.byref(dl),
        min(count + 1, _checks.RETRIES_MAX),
    )
    if label.value == NO_SERVICE_MARK and frequency.value == 3.0:
        return None
    if label.value == 0:
        return FrequencyBand(None, None, ul.value, dl.value)
    return FrequencyBand(round(frequency.value, 3), label.value, ul.value, dl.value)


def temperatures(*, retries: int = DEFAULT_RETRIES) -> Temperatures:
    """The module's three temperatures. Repeats until success: at most
    retries + 1 attempts."""
    values = [ctypes.c_int() for _ in range(3)]
    checked("quorvel_getTemperature_wRetry", *map(ctypes.byref, values), _checks.count(retries))
    return Temperatures(*(value.value for value in values))


def voltage(*, retries: int = DEFAULT_RETRIES) -> float:
    """The module's supply voltage in volts."""
    value = ctypes.c_float()
    checked("quorvel_getVoltageModule_wRetry", ctypes.byref(value), _checks.count(retries))
    return round(value.value, 5)


# ------------------------------------------------------------------- scan --


def _stations(results: _records.BlindSearchResults) -> list[Station]:
    return [
        Station(as_enum(Technology, entry.technology), entry.mcc, entry.mnc, entry.order_key)
        for entry in results.entries[: results.entry_count]
    ]


def scan(
    selection: Bands | None = None,
    *,
    on_idle: Callable[[], None] | None = None,
    retries: int = DEFAULT_RETRIES,
) -> list[Station]:
    """Blind search of the base stations in reach, in the library's order.

    Restarts the radio, scans, and returns the module to automatic
    selection; takes 15 s or more. `selection` chooses the technologies
    scanned by the library's rules: its search_mode, and for ALL and
    WCDMA_AND_LTE its band flags (a technology without band flags is left
    out, 3G is always in) unless options is set. The default,
    Bands(options=0x01), scans all three.

    `on_idle`, when given, runs about every 0.6 s while the module is
    silent; it must not call this package (RuntimeError), and an exception
    it raises is raised by scan() once the search is over. The module's
    scan cannot be cut short: a Ctrl-C (SIGINT) meanwhile raises
    KeyboardInterrupt once the search is over. Every retry runs the whole
    search again. ModemError when the scan gave no station list."""
    if selection is None:
        selection = Bands(options=0x01)
    results = _records.BlindSearchResults()
    results.freq_technology = selection.record()
    raised = []

    def idle() -> None:
        # Nothing may leave a ctypes callback: what is raised here (a
        # KeyboardInterrupt too) is raised once the search is over.
        try:
            on_idle()
        except BaseException as error:  # noqa: BLE001 - raised after the call
            if not raised:
                raised.append(error)

    callback = _native.IDLE_CALLBACK(idle) if on_idle is not None else _native.IDLE_CALLBACK()
    with _sigint_held(on_idle is not None) as interrupted:
        result = _native.call(
            "quorvel_startSearchERBs_wRetry",
            callback,
            ctypes.byref(results),
            _checks.count(retries),
            busy="from the scan's idle callback",
        )
    if interrupted or any(isinstance(error, KeyboardInterrupt) for error in raised):
        raise KeyboardInterrupt
    if result < 0:
        raise failure("quorvel_startSearchERBs_wRetry", result)
    if raised:
        raise raised[0]
    return _stations(results)


@contextlib.contextmanager
def _sigint_held(needed: bool):
    """While the block runs Python code inside a call (the scan's
    callback), a SIGINT is only noted, so that it cannot be raised inside
    the callback, where ctypes would drop it; the block's list is then
    non-empty. Only the main thread's default handler is replaced."""
    noted: list[int] = []
    if (
        not needed
        or threading.current_thread() is not threading.main_thread()
        or signal.getsignal(signal.SIGINT) is not signal.default_int_handler
    ):
        yield noted
        return
    signal.signal(signal.SIGINT, lambda number, frame: noted.append(number))
    try:
        yield noted
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)


def sort_stations(stations: list[Station]) -> list[Station]:
    """The library's order of scan results: by order_key, largest first,
    never moving a station past one of another technology."""
    if len(stations) > BLIND_SEARCH_MAX_ENTRIES:
        raise ValueError(f"at most BLIND_SEARCH_MAX_ENTRIES ({BLIND_SEARCH_MAX_ENTRIES}) stations")
    results = _records.BlindSearchResults()
    results.entry_count = len(stations)
    for entry, station in zip(results.entries, stations):
        for name in ("mcc", "mnc", "order_key"):
            if not -(2**15) <= getattr(station, name) < 2**15:
                raise ValueError(f"{name} must fit a 16-bit int, not {getattr(station, name)}")
        entry.technology = _checks.int32(station.technology, "technology")
        entry.mcc, entry.mnc, entry.order_key = station.mcc, station.mnc, station.order_key
    checked("sort_blind_search_results", ctypes.byref(results))
    return _stations(results)


# The other areas, each a module of this package.
from . import (
    apn,
    audio,
    call,
    data,
    gps,
    ims,
    net,
    nv,
    profile,
    radio,
    sim,
    sms,
    ussd,
)  # noqa: E402
