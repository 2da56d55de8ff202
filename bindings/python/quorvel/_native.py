"""The library itself: loading quorvel.so.0, its prototypes, and one call.

Every export runs through call(), which

- serialises the calls of this process (the library's modem lock would make
  them take turns anyway), so that the library's messages can be kept call
  by call: while the export runs, the C library's `stdout` stream (through
  which the library prints) writes to a private file, and what it wrote
  becomes the calling thread's last_output(). File descriptor 1 is never
  touched, so what the script's other threads print (sys.stdout, os.write,
  child processes) goes where it always goes. Where the C library's stream
  cannot be pointed elsewhere, the library's messages are not kept:
  last_output() is then None and they reach standard output;
- refuses to start a call from inside the scan's idle callback or while
  the thread holds the modem lock through modem_lock(): the lock is not
  re-entrant, and such a call would never return;
- after a fork() starts afresh in the child (a call of the parent's that
  was under way is not the child's).

checked() raises a failure as the subclass of ModemError that names its
cause, as the quorvel tool's exit status does (_causes).
"""

import contextlib
import ctypes
import os
import tempfile
import threading

from . import _causes, _records

__all__ = [
    "ModemError",
    "NetworkRefused",
    "NoAnswer",
    "PortError",
    "Refused",
    "call",
    "checked",
    "failure",
    "lib",
    "last_output",
    "modem_lock",
]


class ModemError(Exception):
    """An export reported a failure. Raised as one of its subclasses, which
    name the cause: PortError, NoAnswer, Refused, NetworkRefused.

    export     the C function that failed, e.g. "quorvel_getIMEI_wRetry"
    result     what it returned (as a rule -1)
    output     what the library printed during the call (None where it is
               not kept)
    detail     the library's own text for the failure, where it gives one
               (its USSD error texts), else None
    code       the module's error code when its answer showed one (an int),
               else None; code_type "+CME ERROR" or "+CMS ERROR", code_name
               its meaning (None where the table has none)
    cause      "no_port", "no_answer", "module" or "network"
    """

    cause = "module"

    def __init__(
        self,
        export: str,
        result: int,
        output: str | None = "",
        detail: str | None = None,
        code: int | None = None,
        code_type: str | None = None,
    ):
        self.export = export
        self.result = result
        self.output = output
        self.detail = detail
        self.code = code
        self.code_type = code_type
        self.code_name = _causes.code_name(code_type, code) if code is not None else None
        message = f"{export} returned {result}"
        if detail:
            message += f": {detail}"
        if code is not None:
            message += f" ({code_type}: {code}" + (f", {self.code_name})" if self.code_name else ")")
        super().__init__(message)

    def __reduce__(self):  # across processes (multiprocessing) with its fields
        return type(self), (
            self.export,
            self.result,
            self.output,
            self.detail,
            self.code,
            self.code_type,
        )


class PortError(ModemError):
    """The port could not be opened (the module is gone, or it is another)."""

    cause = "no_port"


class NoAnswer(ModemError):
    """The port opened, and the module did not answer."""

    cause = "no_answer"


class Refused(ModemError):
    """The module answered, with an error or without the value asked for."""

    cause = "module"


class NetworkRefused(Refused):
    """The network refused: a text, a USSD request, a call, a selection."""

    cause = "network"


for _class in (ModemError, PortError, NoAnswer, Refused, NetworkRefused):
    _class.__module__ = "quorvel"


def _load() -> ctypes.CDLL:
    path = os.environ.get("QUORVEL_LIBRARY") or "quorvel.so.0"
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(
            f"quorvel: cannot load the library {path!r} ({error}); "
            "install quorvel0, or name the file in QUORVEL_LIBRARY"
        ) from error


lib = _load()

# ------------------------------------------------------------- prototypes --

_int = ctypes.c_int
_uint = ctypes.c_uint
_count = ctypes.c_byte  # signed char: the retry count
_text = ctypes.c_char_p  # caller text, or a caller buffer
_int_out = ctypes.POINTER(ctypes.c_int)
_float_out = ctypes.POINTER(ctypes.c_float)
_double_out = ctypes.POINTER(ctypes.c_double)
_u64_out = ctypes.POINTER(ctypes.c_uint64)
IDLE_CALLBACK = ctypes.CFUNCTYPE(None)

# Export: its parameters, the retry count included. Every one returns int
# unless named in _RESULTS.
PROTOTYPES: dict[str, tuple] = {
    "quorVel_init": (),
    "quorVel_end": (),
    "quorvel_sem_lock": (),
    "quorvel_sem_unlock": (),
    "time_usec": (),
    "usleep_until": (ctypes.c_uint64,),
    "sort_blind_search_results": (ctypes.POINTER(_records.BlindSearchResults),),
    # transport and identity
    "quorvel_getStatusAT_wRetry": (_int_out, _count),
    "quorvel_sendCommand_wRetry": (_text, _text, _int, _count),
    "quorvel_getIMEI_wRetry": (_text, _count),
    "quorvel_getSerialNumber_wRetry": (_text, _count),
    "quorvel_getCIMI_IMSI_wRetry": (_int_out, _int_out, _count),
    "quorvel_getICCID_wRetry": (_text, _count),
    "quorvel_getVersionModule_wRetry": (_text, _count),
    "quorvel_getSimNumber_wRetry": (_text, _count),
    "quorvel_getOperator_wRetry": (_text, _count),
    "quorvel_getMNC_MCC_wRetry": (_int_out, _int_out, _count),
    # SIM and PIN
    "quorvel_getPINStatus_wRetry": (_text, _count),
    "quorvel_getSIMlockstatus_wRetry": (_text, _count),
    "quorvel_setPIN_wRetry": (_text, _count),
    "quorvel_setPUK_wRetry": (_text, _text, _count),
    "quorvel_changePIN_wRetry": (_text, _text, _count),
    "quorvel_setPINDisable_wRetry": (_text, _count),
    "quorvel_setPINEnable_wRetry": (_text, _count),
    "quorvel_getSimcardStatus_wRetry": (_int_out, _count),
    "quorvel_setLevelSimCard_wRetry": (_int, _int, _count),
    "quorvel_setSimStatus_wRetry": (ctypes.c_char, _count),
    # SMS and USSD
    "quorvel_sendSMS_wRetry": (_text, _text, _int_out, _count),
    "quorvel_getSMS_wRetry": (_text, _int, _count),
    "quorvel_delSMS_wRetry": (_text, _int_out, _count),
    "quorvel_getNumSMS_wRetry": (_int_out, _count),
    "quorvel_setSMSMode_wRetry": (_count,),
    "quorvel_setCharCode_wRetry": (_count,),
    "quorvel_USSDHandler_wRetry": (_text, _int, _text, _count),
    "quorvel_changeToUrcPort_wRetry": (_int, _count),
    # voice and audio
    "quorvel_startCall_wRetry": (_text, _count),
    "quorvel_answerCall_wRetry": (_count,),
    "quorvel_disconnectCall_wRetry": (_count,),
    "quorvel_getStatusCall_wRetry": (_int, _int_out, _int_out, _count),
    "quorvel_getIDCall_wRetry": (_int_out, _count),
    "quorvel_getPhoneNumber_wRetry": (_text, _count),
    "quorvel_setLoudSpeakerVolume_wRetry": (_count,),
    "quorvel_startClkPCM_wRetry": (_count,),
    "quorvel_setAudioPCM_wRetry": (_int, _count),
    "quorvel_setSideToneGainCurrentMode_wRetry": (_count,),
    "quorvel_setAudioMode_wRetry": (_count,),
    "quorvel_setUpLinkGain_wRetry": (_count,),
    "quorvel_setEmergencyCallNumbersWithSim_wRetry": (_count,),
    "quorvel_setEmergencyCallNumbersWithoutSim_wRetry": (_count,),
    "quorvel_disableVoiceECC_wRetry": (_count,),
    "quorvel_getvoicestatus_wRetry": (_text, _count),
    # GPS
    "quorvel_enableGPS_wRetry": (_count,),
    "quorvel_disableGPS_wRetry": (_count,),
    "quorvel_cloneNmeaSentence_wRetry": (_count,),
    "quorvel_getLocal_wRetry": (_double_out, _double_out, _count),
    "quorvel_getGpsTime_wRetry": (ctypes.POINTER(_records.GpsTimeRecord), _count),
    # radio state
    "quorvel_getSignalLevel2G_wRetry": (_int_out, _int_out, _count),
    "quorvel_getSignalLevel3G_wRetry": (_int_out, _count),
    "quorvel_getSignalLevel2G_3G_wRetry": (_int_out, _count),
    "quorvel_getLevelQuality_wRetry": (_int_out, _count),
    "quorvel_getCellIdAndLac_wRetry": (_int_out, _int_out, _count),
    "quorvel_getInfoTdd_wRetry": (ctypes.POINTER(_records.ServingCellInfo), _count),
    "quorvel_getStatusRegister_wRetry": (_int_out, _count),
    "quorvel_getStatusDataRegister_wRetry": (_int_out, _count),
    "quorvel_getStatusDataConnection_wRetry": (_int_out, _count),
    "quorvel_getAccessTecnology_wRetry": (_text, _count),
    "quorvel_getTechnology_wRetry": (_text, _count),
    "quorvel_getFrequencyBand_wRetry": (_float_out, _int_out, _int_out, _int_out, _count),
    "quorvel_getTemperature_wRetry": (_int_out, _int_out, _int_out, _count),
    "quorvel_getVoltageModule_wRetry": (_float_out, _count),
    # radio control and network selection
    "quorvel_enableRF_wRetry": (_count,),
    "quorvel_disableRF_wRetry": (_count,),
    "quorvel_disableRF_Hard_wRetry": (_count,),
    "quorvel_resetModem_wRetry": (_count,),
    "quorvel_rebootModule_wRetry": (_count,),
    "quorvel_resetModemCfg_wRetry": (_count,),
    "quorvel_setRoaming_wRetry": (_uint, _count),
    "quorvel_getRoaming_wRetry": (_int_out, _count),
    "quorvel_setConnectionModem_wRetry": (_uint, _count),
    "quorvel_setBrasilianBand_wRetry": (_records.FreqTechnology, _count),
    "quorvel_setCopsHome_wRetry": (_count,),
    "quorvel_setLteConnection_wRetry": (_count,),
    "quorvel_setAntennaDiversity_wRetry": (_count,),
    "quorvel_setConnectionModeAndFrequency_wRetry": (_records.FreqTechnology,),
    "quorvel_startSearchERBs_wRetry": (
        IDLE_CALLBACK,
        ctypes.POINTER(_records.BlindSearchResults),
        _count,
    ),
    # IMS, VoLTE and profiles
    "quorvel_listMbn_wRetry": (_text, _int_out, _int_out, _count),
    "quorvel_selectMbn_wRetry": (_text, _count),
    "quorvel_addMbn_wRetry": (_text, _count),
    "quorvel_uploadMbn_wRetry": (_text, _text, _count),
    "quorvel_setImsConfig_wRetry": (_count,),
    "quorvel_getIms_wRetry": (_int_out, _int_out, _count),
    "quorvel_getIPIms_wRetry": (_text, _count),
    "quorvel_setAPNtoVolte_wRetry": (_text, _count),
    "quorvel_setAPNtoRegister_wRetry": (_text, _count),
    "quorvel_clearPdpContent_wRetry": (_int, _count),
    "quorvel_setUeUsage_wRetry": (_uint, _count),
    "quorvel_setUeDataCentric_wRetry": (_count,),
    "quorvel_setQNVFWIMSoff_wRetry": (_count,),
    "quorvel_setQCFGIMSoff_wRetry": (_count,),
    "quorvel_setSMSDisable_wRetry": (_count,),
    "quorvel_setDATA_ONLY_wRetry": (_count,),
    "quorvel_getUeUsage_wRetry": (_int_out, _count),
    "quorvel_getQNVFRIMS_wRetry": (_int_out, _count),
    "quorvel_getQNVFRSMS_wRetry": (_int_out, _count),
    "quorvel_getservicedomain_wRetry": (_int_out, _count),
    # data counter
    "quorvel_getDataConsumption_wRetry": (_u64_out, _u64_out, _count),
    "quorvel_resetDataCount_wRetry": (_count,),
    "quorvel_setAutoSaveDataCount_wRetry": (_int, _count),
}
_RESULTS = {"time_usec": ctypes.c_int64}

# Exports of the library that the package does not wrap, and why.
NOT_WRAPPED = {
    "quorvel_install": "hands out the C operation table, for C callers",
    "quorvel_uninstall": "the same as quorvel_install",
    "strtok_new": "a C tokenizer with one position per process; str.split does this in Python",
    "notUssd": "a flag of the library's readers, not a function",
    "isBlindSearch": "a flag of the library's readers, not a function",
}

for _name, _parameters in PROTOTYPES.items():
    try:
        _function = getattr(lib, _name)
    except AttributeError as _error:
        raise ImportError(f"quorvel: the library has no export {_name}") from _error
    _function.argtypes = _parameters
    _function.restype = _RESULTS.get(_name, ctypes.c_int)

# ---------------------------------------------------------- one call each --

_libc = ctypes.CDLL(None)
_libc.fflush.argtypes = (ctypes.c_void_p,)
_libc.fdopen.argtypes = (ctypes.c_int, ctypes.c_char_p)
_libc.fdopen.restype = ctypes.c_void_p
_libc.fseek.argtypes = (ctypes.c_void_p, ctypes.c_long, ctypes.c_int)
_call_lock = threading.Lock()
_thread = threading.local()  # output, busy (a call or the modem lock held)
_initialised = False

# The C library's `stdout`, the stream the library prints through: a
# variable of glibc's that a call points at the capture for its length.
try:
    _c_stdout = ctypes.c_void_p.in_dll(_libc, "stdout")
except ValueError:  # a C library whose stdout cannot be pointed elsewhere
    _c_stdout = None
_script_stdout = _c_stdout.value if _c_stdout is not None else None


class _Capture:
    """A private file, and a C stream on it that stands in for `stdout`
    while a call runs. Its stream is never closed: C code of another thread
    that took `stdout` during a call may still hold it."""

    def __init__(self):
        self.file = tempfile.TemporaryFile()
        self.stream = _libc.fdopen(os.dup(self.file.fileno()), b"w")
        if not self.stream:
            raise OSError("quorvel: no stream for the library's messages")

    def run(self, function, arguments) -> tuple[int, str]:
        os.ftruncate(self.file.fileno(), 0)
        _libc.fflush(self.stream)
        _libc.fflush(_c_stdout.value)
        _c_stdout.value = self.stream
        try:
            result = function(*arguments)
        finally:
            _libc.fflush(self.stream)
            _c_stdout.value = _script_stdout
        size = os.fstat(self.file.fileno()).st_size
        text = os.pread(self.file.fileno(), size, 0).decode("utf-8", "replace")
        # The next call starts the file anew, and the stream with it.
        _libc.fseek(self.stream, 0, 0)
        return result, text


_capture: _Capture | None = None


def _captured(function, arguments) -> tuple[int, str | None]:
    global _capture
    if _c_stdout is None or _script_stdout is None:
        return function(*arguments), None
    if _capture is None:
        _capture = _Capture()
    return _capture.run(function, arguments)


def _after_fork_in_child() -> None:
    """A fork() while another thread was inside a call: that call is not
    the child's, nor is its lock, nor the parent's capture file."""
    global _call_lock, _capture
    _call_lock = threading.Lock()
    _capture = None
    if _c_stdout is not None and _script_stdout is not None:
        _c_stdout.value = _script_stdout
    _thread.busy = None


os.register_at_fork(after_in_child=_after_fork_in_child)


def _check_free(export: str) -> None:
    busy = getattr(_thread, "busy", None)
    if busy:
        raise RuntimeError(f"{export} cannot run {busy}: the modem lock is not re-entrant")


def _initialise() -> None:
    """quorVel_init once per process; its start-up line is not passed on."""
    global _initialised
    if not _initialised:
        _captured(lib.quorVel_init, ())
        _initialised = True


def _run(export: str, arguments: tuple, busy: str | None = None) -> tuple[int, str | None]:
    _check_free(export)
    function = getattr(lib, export)
    with _call_lock:
        _initialise()
        _thread.busy = busy
        try:
            return _captured(function, arguments)
        finally:
            _thread.busy = None


def call(export: str, *arguments, busy: str | None = None) -> int:
    """Runs `export` once with `arguments`; returns its result.

    busy: while the export runs, a call from this thread is refused with
    this reason (the scan names its callback so).
    """
    result, _thread.output = _run(export, arguments, busy)
    return result


def probe(export: str, *arguments) -> tuple[int, str | None]:
    """Runs `export` once as call() does, and leaves last_output() the
    call's before it: a question asked about the module after a call failed
    keeps what failure() reads. Returns the result and what the library
    printed meanwhile."""
    return _run(export, arguments)


def _alive() -> tuple[bool, str | None]:
    """Whether the module answers "AT" (one attempt), and what the library
    printed meanwhile."""
    status = ctypes.c_int(0)
    result, output = probe("quorvel_getStatusAT_wRetry", ctypes.byref(status), 0)
    return result == 0 and status.value == 1, output


def failure(
    export: str,
    result: int,
    detail: str | None = None,
    *,
    code: tuple[str, int] | None = None,
    network: bool | None = None,
    dial: bool = False,
) -> ModemError:
    """The failure of the calling thread's last call, as the error of its
    cause: the port (the library's message for it), the module's error
    code or the network's answer in what the library printed, or else
    whether the module answers "AT" at all."""
    output = last_output()
    if _causes.port_failure_in(output) is not None:
        return PortError(export, result, output, detail)
    if code is None:
        code = _causes.code_in(output)
    if network is None:
        network = bool(code and _causes.means_network(*code)) or bool(
            dial and _causes.network_result_in(output)
        )
    kind, number = code if code else (None, None)
    if network:
        return NetworkRefused(export, result, output, detail, number, kind)
    if code is not None:
        return Refused(export, result, output, detail, number, kind)
    answers, probe = _alive()
    if _causes.port_failure_in(probe) is not None:
        return PortError(export, result, output, detail)
    if not answers:
        return NoAnswer(export, result, output, detail)
    return Refused(export, result, output, detail)


def checked(export: str, *arguments, busy: str | None = None) -> int:
    """call(), with a negative result raised as the ModemError of its cause."""
    result = call(export, *arguments, busy=busy)
    if result < 0:
        raise failure(export, result)
    return result


def last_output() -> str | None:
    """What the library printed on standard output during this thread's
    last call (None where the library's messages are not kept)."""
    return getattr(_thread, "output", "")


@contextlib.contextmanager
def modem_lock():
    """Holds the modem lock for the block (see quorvel.modem_lock)."""
    _check_free("quorvel_sem_lock")
    # The block keeps the calls of this process out until the lock is
    # released: another thread's call would otherwise wait for the lock
    # while it kept the release from running.
    with _call_lock:
        _run_checked("quorvel_sem_lock")
        _thread.busy = "while this thread holds the modem lock"
        try:
            yield
        finally:
            _thread.busy = None
            _run_checked("quorvel_sem_unlock")


def _run_checked(export: str) -> None:
    result, _thread.output = _captured(getattr(lib, export), ())
    if result < 0:
        raise ModemError(export, result, _thread.output)


def ensure_initialised() -> None:
    with _call_lock:
        _initialise()
