"""NV items and the service domain."""

from . import _checks
from ._calls import DEFAULT_RETRIES, action, number_query
from ._native import checked


def set_ue_usage(mode: int, *, retries: int = DEFAULT_RETRIES) -> None:
    """Writes the UE usage item: 1 or 2."""
    checked(
        "quorvel_setUeUsage_wRetry", _checks.one_of(mode, "mode", (1, 2)), _checks.count(retries)
    )


def set_data_centric(*, retries: int = DEFAULT_RETRIES) -> None:
    """Writes 01 into the UE usage item."""
    action("quorvel_setUeDataCentric_wRetry", retries)


def ims_off(*, retries: int = DEFAULT_RETRIES) -> None:
    """Writes 00 into the IMS enable item."""
    action("quorvel_setQNVFWIMSoff_wRetry", retries)


def sms_only_off(*, retries: int = DEFAULT_RETRIES) -> None:
    """Writes 00 into the SMS only item."""
    action("quorvel_setSMSDisable_wRetry", retries)


def data_only(*, retries: int = DEFAULT_RETRIES) -> None:
    """Service domain 2; succeeds once the module answered."""
    action("quorvel_setDATA_ONLY_wRetry", retries)


def ue_usage(*, retries: int = DEFAULT_RETRIES) -> int:
    """The UE usage item."""
    return number_query("quorvel_getUeUsage_wRetry", retries)


def ims_enabled(*, retries: int = DEFAULT_RETRIES) -> int:
    """The IMS enable item."""
    return number_query("quorvel_getQNVFRIMS_wRetry", retries)


def sms_only(*, retries: int = DEFAULT_RETRIES) -> int:
    """The SMS only item."""
    return number_query("quorvel_getQNVFRSMS_wRetry", retries)


def service_domain(*, retries: int = DEFAULT_RETRIES) -> int:
    """The service domain setting."""
    return number_query("quorvel_getservicedomain_wRetry", retries)
