"""The library itself: loading quorvel.so.0, its prototypes, and one call.

Every export runs through call(), which

- serialises the calls of this process (the library's modem lock would make
  them take turns anyway), so that the library's messages on standard
  output can be captured call by call: file descriptor 1 points at a
  private file while the export runs, and what it wrote becomes the calling
  thread's last_output(); meanwhile sys.stdout is a stand-in on the
  script's own standard output, so that other threads' prints reach it;
- refuses to start a call from inside the scan's idle callback or while
  the thread holds the modem lock through modem_lock(): the lock is not
  re-entrant, and such a call would never return.
"""

import contextlib
import ctypes
import os
import sys
import tempfile
import threading

from . import _records

__all__ = ["ModemError", "call", "checked", "lib", "last_output", "modem_lock"]


class ModemError(Exception):
    """An export reported a failure.

    export  the C function that failed, e.g. "quorvel_getIMEI_wRetry"
    result  what it returned (as a rule -1)
    output  what the library printed on standard output during the call
    detail  the library's own text for the failure, where it gives one
            (the network's USSD error texts), else None
    """

    def __init__(self, export: str, result: int, output: str = "", detail: str | None = None):
        message = f"{export} returned {result}"
        if detail:
            message += f": {detail}"
        super().__init__(message)
        self.export = export
        self.result = result
        self.output = output
        self.detail = detail

    def __reduce__(self):  # across processes (multiprocessing) with its fields
        return type(self), (self.export, self.result, self.output, self.detail)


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
_call_lock = threading.Lock()
_thread = threading.local()  # output, busy (a call or the modem lock held)
_initialised = False
_capture_file = None


def _flush_python() -> None:
    for stream in (sys.stdout, sys.__stdout__):
        with contextlib.suppress(Exception):
            stream.flush()


class _Redirect:
    """File descriptor 1 on the capture file, from start() to stop().

    Meanwhile sys.stdout, when it writes to descriptor 1, is replaced by a
    stand-in on the script's own standard output, so that what other
    threads print during the call still reaches it."""

    def __init__(self, target: int):
        self.target = target
        self.saved = None
        self.console = None

    def start(self) -> None:
        # The stand-in first, then what the script's stream holds: a print
        # that another thread is in the middle of at this moment is the
        # one that can still end up in the call's output.
        stand_in = _stand_in()
        if stand_in is not None:
            self.console = (sys.stdout, stand_in)
            sys.stdout = stand_in
            with contextlib.suppress(Exception):
                self.console[0].flush()
        _flush_python()
        _libc.fflush(None)
        try:
            self.saved = os.dup(1)
        except OSError:  # no standard output at all
            self.saved = None
        os.dup2(self.target, 1)

    def stop(self) -> None:
        _libc.fflush(None)
        if self.console is not None:
            stream, stand_in = self.console
            with contextlib.suppress(Exception):
                stand_in.flush()
            if sys.stdout is stand_in:  # unless the script has set another meanwhile
                sys.stdout = stream
            self.console = None
        if self.saved is None:
            os.close(1)
        else:
            os.dup2(self.saved, 1)
            os.close(self.saved)
            self.saved = None


# The stand-in for sys.stdout during calls: a stream on a descriptor of its
# own for what descriptor 1 was. It is never closed, since a thread may
# still be printing to it after a call; a new one is made only when
# descriptor 1 has been pointed elsewhere since.
_console = None


def _stand_in():
    global _console
    stream = sys.stdout
    try:
        if stream.fileno() != 1:
            return None
        here = os.fstat(1)
    except (AttributeError, OSError, ValueError):  # no stream, no descriptor, or 1 is closed
        return None
    if _console is None or not os.path.samestat(os.fstat(_console.fileno()), here):
        _console = open(os.dup(1), "w", buffering=1, encoding=stream.encoding, errors=stream.errors)
    return _console


_redirect: _Redirect | None = None


def _captured(function, arguments) -> tuple[int, str]:
    global _capture_file, _redirect
    if _capture_file is None:
        _capture_file = tempfile.TemporaryFile()
        _redirect = _Redirect(_capture_file.fileno())
    _capture_file.seek(0)
    _capture_file.truncate()
    _redirect.start()
    try:
        result = function(*arguments)
    finally:
        _redirect.stop()
    _capture_file.seek(0)
    return result, _capture_file.read().decode("utf-8", "replace")


@contextlib.contextmanager
def standard_output_restored():
    """Inside a call (the scan's callback): the script's own standard output."""
    _redirect.stop()
    try:
        yield
    finally:
        _flush_python()
        _redirect.start()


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


def call(export: str, *arguments, busy: str | None = None) -> int:
    """Runs `export` once with `arguments`; returns its result.

    busy: while the export runs, a call from this thread is refused with
    this reason (the scan names its callback so).
    """
    _check_free(export)
    function = getattr(lib, export)
    with _call_lock:
        _initialise()
        _thread.busy = busy
        try:
            result, output = _captured(function, arguments)
        finally:
            _thread.busy = None
    _thread.output = output
    return result


def checked(export: str, *arguments, busy: str | None = None) -> int:
    """call(), with a negative result raised as ModemError."""
    result = call(export, *arguments, busy=busy)
    if result < 0:
        raise ModemError(export, result, last_output())
    return result


def last_output() -> str:
    """What the library printed on standard output during this thread's last call."""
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
