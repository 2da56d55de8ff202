"""Radio switches, reboot, power-down and the stored configuration.

The switches act only from the functionality levels they name (on: from
radio off or minimum functionality; off and off_hard: from full
functionality); from any other level nothing is sent and they raise
ModemError.
"""

from ._calls import DEFAULT_RETRIES, action


def on(*, retries: int = DEFAULT_RETRIES) -> None:
    """Radio on ("AT+CFUN=1,0"); waits up to 50 s for the switch."""
    action("quorvel_enableRF_wRetry", retries)


def off(*, retries: int = DEFAULT_RETRIES) -> None:
    """Radio off ("AT+CFUN=4,0")."""
    action("quorvel_disableRF_wRetry", retries)


def off_hard(*, retries: int = DEFAULT_RETRIES) -> None:
    """Minimum functionality ("AT+CFUN=0,0"); waits up to 50 s."""
    action("quorvel_disableRF_Hard_wRetry", retries)


def power_down(*, retries: int = DEFAULT_RETRIES) -> None:
    """Powers the module down ("AT+QPOWD"); succeeds on any answer."""
    action("quorvel_resetModem_wRetry", retries)


def reboot(*, retries: int = DEFAULT_RETRIES) -> None:
    """Reboots the module ("AT+CFUN=1,1")."""
    action("quorvel_rebootModule_wRetry", retries)


def factory_reset(*, retries: int = DEFAULT_RETRIES) -> None:
    """Returns the module to its stored configuration ("AT+QPRTPARA=3")."""
    action("quorvel_resetModemCfg_wRetry", retries)
