"""IMS for VoLTE."""

import ctypes

from . import _checks
from ._calls import DEFAULT_RETRIES, UNTOUCHED, action, text_query
from ._native import checked
from ._types import ImsStatus


def enable(*, retries: int = DEFAULT_RETRIES) -> None:
    """IMS on ("AT+QCFG=\\"ims\\", 1")."""
    action("quorvel_setImsConfig_wRetry", retries)


def disable(*, retries: int = DEFAULT_RETRIES) -> None:
    """IMS off in the "ims" setting."""
    action("quorvel_setQCFGIMSoff_wRetry", retries)


def status(*, retries: int = DEFAULT_RETRIES) -> ImsStatus:
    """The IMS setting, and the state the module reports after it (None when
    it reports none)."""
    setting, state = ctypes.c_int(), ctypes.c_int(UNTOUCHED)
    checked(
        "quorvel_getIms_wRetry", ctypes.byref(setting), ctypes.byref(state), _checks.count(retries)
    )
    return ImsStatus(setting.value, None if state.value == UNTOUCHED else state.value)


def address(*, retries: int = DEFAULT_RETRIES) -> str:
    """The first address of context 2 (VoLTE). ModemError when the module
    lists none (the context is not active)."""
    return text_query("quorvel_getIPIms_wRetry", "QUORVEL_IMS_ADDRESS_SIZE", retries)
