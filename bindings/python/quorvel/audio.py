"""The audio path of calls, the emergency numbers and the voice NV item.

The settings are fixed; each succeeds once the module gave a final result
code, even ERROR (disable_voice_ecc: only OK).
"""

from . import _checks
from ._calls import DEFAULT_RETRIES, action, text_query
from ._native import checked

PCM_CLOCK = 2000  # the one clock the digital audio interface takes


def set_loudspeaker_volume(*, retries: int = DEFAULT_RETRIES) -> None:
    """Loudspeaker volume 3 ("AT+CLVL=3")."""
    action("quorvel_setLoudSpeakerVolume_wRetry", retries)


def start_pcm_clock(*, retries: int = DEFAULT_RETRIES) -> None:
    """PCM clock on."""
    action("quorvel_startClkPCM_wRetry", retries)


def set_pcm(pcm_clock: int = PCM_CLOCK, *, retries: int = DEFAULT_RETRIES) -> None:
    """The digital audio interface ("AT+QDAI=1,0,0,4,0"); `pcm_clock` must
    be PCM_CLOCK."""
    checked(
        "quorvel_setAudioPCM_wRetry",
        _checks.one_of(pcm_clock, "pcm_clock", (PCM_CLOCK,)),
        _checks.count(retries),
    )


def set_sidetone_gain(*, retries: int = DEFAULT_RETRIES) -> None:
    """Side-tone gain of the current audio mode."""
    action("quorvel_setSideToneGainCurrentMode_wRetry", retries)


def set_mode(*, retries: int = DEFAULT_RETRIES) -> None:
    """Audio mode 0."""
    action("quorvel_setAudioMode_wRetry", retries)


def set_uplink_gain(*, retries: int = DEFAULT_RETRIES) -> None:
    """Uplink gains."""
    action("quorvel_setUpLinkGain_wRetry", retries)


def set_emergency_numbers_with_sim(*, retries: int = DEFAULT_RETRIES) -> None:
    """Emergency numbers 190 and 192, with a SIM."""
    action("quorvel_setEmergencyCallNumbersWithSim_wRetry", retries)


def set_emergency_numbers_without_sim(*, retries: int = DEFAULT_RETRIES) -> None:
    """Emergency numbers 190 and 192, without a SIM."""
    action("quorvel_setEmergencyCallNumbersWithoutSim_wRetry", retries)


def disable_voice_ecc(*, retries: int = DEFAULT_RETRIES) -> None:
    """Writes "0102000000000000" into the voice NV item 5280."""
    action("quorvel_disableVoiceECC_wRetry", retries)


def voice_status(*, retries: int = DEFAULT_RETRIES) -> str:
    """The value of the voice NV item 5280."""
    return text_query("quorvel_getvoicestatus_wRetry", "QUORVEL_NV_VALUE_SIZE", retries)
