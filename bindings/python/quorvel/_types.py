"""What the calls return: enumerations and dataclasses over the C records."""

import dataclasses
import datetime
import enum

from . import _records

# The level the library reports instead of a signal level, band or
# frequency while the module searches or has limited service.
NO_SERVICE_MARK = 3


class Technology(enum.IntEnum):
    NONE = 0
    GSM = 1  # 2G
    WCDMA = 2  # 3G
    LTE = 3  # 4G


class CellState(enum.IntEnum):
    SEARCH = 0
    LIMSRV = 1  # limited service
    NOCONN = 2
    CONNECT = 3
    OTHER = 4


class Registration(enum.IntEnum):
    """3GPP registration state (+CREG, +CGREG)."""

    NOT_REGISTERED = 0
    HOME = 1
    SEARCHING = 2
    DENIED = 3
    UNKNOWN = 4
    ROAMING = 5


class SearchMode(enum.IntEnum):
    """Which technologies a scan, or the connection mode, selects."""

    ALL = 0
    GSM_ONLY = 1
    WCDMA_ONLY = 2
    LTE_ONLY = 3
    WCDMA_AND_LTE = 4


def as_enum(kind, value):
    """`value` as a member of `kind`, or as it is when `kind` has no such member."""
    try:
        return kind(value)
    except ValueError:
        return value


@dataclasses.dataclass(frozen=True)
class NetworkCode:
    mcc: int
    mnc: int


@dataclasses.dataclass(frozen=True)
class SignalQuality:
    """+CSQ: rssi in dBm, None when the module does not know it (index 99);
    bit_error_rate as reported, None for 99 (not known)."""

    rssi: int | None
    bit_error_rate: int | None


@dataclasses.dataclass(frozen=True)
class CellIdentity:
    cell_id: int
    area_code: int  # LAC of a GSM or WCDMA cell, TAC of an LTE cell


@dataclasses.dataclass(frozen=True)
class LteCell:
    pcid: int
    earfcn: int
    freq_band_ind: int
    ul_bandwidth: int
    dl_bandwidth: int
    tac: int
    rsrp: int | None  # None while the module searches or has limited service
    rsrq: int
    rssi: int
    srxlev: int
    sinr: int


@dataclasses.dataclass(frozen=True)
class WcdmaCell:
    lac: int
    uarfcn: int
    psc: int
    rac: int
    rscp: int | None  # None while the module searches or has limited service
    ecio: int
    phych: int
    sf: int
    slot: int
    speech_code: int
    com_mod: int


@dataclasses.dataclass(frozen=True)
class GsmCell:
    lac: int
    bsic: int
    arfcn: int
    band_indicator: int
    rxlev: int | None  # None while the module searches or has limited service
    txp: int
    rla: int
    drx: int
    c1: int
    c2: int
    gprs: int
    tch: int
    ts: int
    ta: int
    maio: int
    hsn: int
    rxlev_sub: int
    rxlev_full: int
    rxqual_sub: int
    rxqual_full: int


@dataclasses.dataclass(frozen=True)
class ServingCell:
    """The module's serving-cell report; the view of its technology is set,
    the other two are None (all three without a technology)."""

    technology: Technology
    state: CellState
    mcc: int
    mnc: int
    cell_id: int
    lte: LteCell | None = None
    wcdma: WcdmaCell | None = None
    gsm: GsmCell | None = None

    @classmethod
    def from_record(cls, record: _records.ServingCellInfo) -> "ServingCell":
        no_service = record.state in (CellState.SEARCH, CellState.LIMSRV)

        def view(kind, c_view, signal):
            values = {}
            for field in dataclasses.fields(kind):
                c_name = _camel(field.name)
                value = getattr(c_view, c_name)
                values[field.name] = None if field.name == signal and no_service else value
            return kind(**values)

        views = {}
        if record.technology == Technology.LTE:
            views["lte"] = view(LteCell, record.lte, "rsrp")
        elif record.technology == Technology.WCDMA:
            views["wcdma"] = view(WcdmaCell, record.wcdma, "rscp")
        elif record.technology == Technology.GSM:
            views["gsm"] = view(GsmCell, record.gsm, "rxlev")
        return cls(
            technology=as_enum(Technology, record.technology),
            state=as_enum(CellState, record.state),
            mcc=record.mcc,
            mnc=record.mnc,
            cell_id=record.cellId,
            **views,
        )


def _camel(name: str) -> str:
    head, *rest = name.split("_")
    return head + "".join(part.capitalize() for part in rest)


@dataclasses.dataclass(frozen=True)
class FrequencyBand:
    """The serving cell's downlink carrier.

    frequency_mhz and band are None for an LTE channel outside the known
    bands; ul_bandwidth and dl_bandwidth are the LTE report's codes (0 for
    the other technologies)."""

    frequency_mhz: float | None
    band: int | None
    ul_bandwidth: int
    dl_bandwidth: int


@dataclasses.dataclass(frozen=True)
class Temperatures:
    """The module's three temperatures, in its own order."""

    first: int
    second: int
    third: int


@dataclasses.dataclass(frozen=True)
class Fix:
    """Position in signed decimal degrees, negative south and west."""

    latitude: float
    longitude: float


# The module's GPS time is three hours behind UTC.
GPS_TIME_ZONE = datetime.timezone(datetime.timedelta(hours=-3))


@dataclasses.dataclass(frozen=True)
class GpsTime:
    """Date and time of a fix, three hours behind UTC."""

    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: int

    @property
    def datetime(self) -> datetime.datetime:
        """The same moment as an aware datetime (UTC-03:00)."""
        return datetime.datetime(
            self.year,
            self.month,
            self.day,
            self.hour,
            self.minute,
            self.second,
            tzinfo=GPS_TIME_ZONE,
        )


@dataclasses.dataclass(frozen=True)
class Station:
    """A base station that the scan found."""

    technology: Technology
    mcc: int
    mnc: int
    order_key: int


@dataclasses.dataclass(frozen=True)
class Bands:
    """Band and technology selection (the C FreqTechnology record).

    bands_2g, bands_3g, bands_4g: band flag bytes, one bit a band;
    options: 0x80 one more LTE band, 0x01 the bands of the host's preset;
    freq_mode: band preset 0 to 2; search_mode: a SearchMode."""

    bands_2g: int = 0
    bands_3g: int = 0
    bands_4g: int = 0
    options: int = 0
    freq_mode: int = 0
    search_mode: int = SearchMode.ALL

    def record(self) -> _records.FreqTechnology:
        for name in ("bands_2g", "bands_3g", "bands_4g", "options"):
            value = getattr(self, name)
            if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 0xFF:
                raise ValueError(f"{name} must be a byte, 0 to 0xFF, not {value!r}")
        for name in ("freq_mode", "search_mode"):
            value = getattr(self, name)
            if (
                isinstance(value, bool)
                or not isinstance(value, int)
                or not -(2**31) <= value < 2**31
            ):
                raise ValueError(f"{name} must fit a 32-bit int, not {value!r}")
        return _records.FreqTechnology(
            self.bands_2g,
            self.bands_3g,
            self.bands_4g,
            self.options,
            self.freq_mode,
            self.search_mode,
        )


@dataclasses.dataclass(frozen=True)
class CallStatus:
    """3GPP +CLCC codes: state 0 active, 1 held, 2 dialling, 3 alerting,
    4 incoming, 5 waiting; direction 0 outgoing, 1 incoming."""

    state: int
    direction: int


@dataclasses.dataclass(frozen=True)
class ImsStatus:
    setting: int
    state: int | None  # None when the module does not report it


@dataclasses.dataclass(frozen=True)
class ProfileState:
    present: bool  # the module's list names the carrier's profile
    selected: bool  # ... and it is the selected one


@dataclasses.dataclass(frozen=True)
class DataUsage:
    sent: int  # bytes
    received: int


@dataclasses.dataclass(frozen=True)
class Message:
    """A stored text message, as the module's listing gives it (3GPP TS
    27.005 +CMGL in text mode), the parts of a concatenated one joined.

    index        its place in the store (its first part's, for a long one)
    status       "REC UNREAD", "REC READ", "STO UNSENT" or "STO SENT", as the
                 store had it before this listing (listing marks read); a
                 long message is unread when any of its parts was
    number       the sender, or the destination of a stored text
    number_type  145 international, 129 national (<tooa/toda>)
    time         the service centre's time stamp, with its zone; None for
                 a stored text
    text         the text, in whatever script it was written (the texts of
                 a long message's parts joined, those that are there); in
                 hexadecimal when text_in_hex (8-bit data)
    parts        the index of each part in their order, None for one that
                 is not in the store; (index,) for a message that is not
                 a part of a long one (what sms.delete() deletes)
    """

    index: int
    status: str
    number: str
    number_type: int
    time: datetime.datetime | None
    text: str
    text_in_hex: bool = False
    parts: tuple[int | None, ...] = ()

    @property
    def received(self) -> bool:
        return self.status.startswith("REC ")

    @property
    def unread(self) -> bool:
        return self.status == "REC UNREAD"

    @property
    def complete(self) -> bool:
        """Whether every part of a long message is in the store."""
        return None not in self.parts


@dataclasses.dataclass(frozen=True)
class Sent:
    """A text sent with sms.send(): in one message, or in the parts of a
    concatenated one. True when every part went.

    parts      how many messages the text took
    sent       the parts that went (numbered from 1), in order
    not_sent   those that did not
    alphabet   "gsm7" (the default alphabet) or "ucs2"
    reference  the concatenation's reference of a text in parts, else None
    """

    parts: int
    sent: tuple[int, ...]
    not_sent: tuple[int, ...]
    alphabet: str
    reference: int | None = None

    def __bool__(self) -> bool:
        return not self.not_sent


@dataclasses.dataclass(frozen=True)
class UssdAnswer:
    """The network's answer to a USSD request (3GPP TS 27.007 +CUSD).

    status  <m>: 0 no further action, 1 the network waits for a reply, 2
            ended by the network, ...
    text    the answer, decoded whatever its coding
    coding  <dcs> as the network gave it (15 the default alphabet, 72 UCS2),
            None when the answer had none
    """

    status: int
    text: str
    coding: int | None

    @property
    def session_open(self) -> bool:
        return self.status == 1


@dataclasses.dataclass(frozen=True)
class Operator:
    """A network in reach, as the module lists it (3GPP TS 27.007 +COPS=?).

    status      0 unknown, 1 available, 2 current, 3 forbidden
    technology  <AcT>: 0 GSM, 2 UTRAN, 7 E-UTRAN; None when not given
    """

    status: int
    long_name: str
    short_name: str
    mcc: int
    mnc: int
    technology: int | None

    @property
    def network(self) -> str:
        """MCC and MNC as the module takes them in net.select()."""
        return f"{self.mcc:03d}{self.mnc:02d}"
