"""The radio switches and the scan of the base stations: the calls that take
seconds by design (the switches' pause, the scan's radio restart)."""

import subprocess
import sys

import pytest

import quorvel
from quorvel import Bands, ModemError, SearchMode, Station, Technology, radio


def test_the_radio_switches_act_from_their_levels(modem):
    radio.off()
    assert modem.control("show functionality") == "functionality = 4\n"
    with pytest.raises(ModemError):  # already off: nothing is sent
        radio.off(retries=0)
    radio.on()
    radio.off_hard()
    assert modem.control("show functionality") == "functionality = 0\n"
    radio.on()
    assert modem.commands().count("AT+CFUN=1,0") == 2
    assert "AT+CFUN=4,0" in modem.commands() and "AT+CFUN=0,0" in modem.commands()


def test_reboot_and_power_down(modem):
    radio.reboot()
    radio.power_down()
    assert modem.commands() == ["AT+CFUN=1,1", "AT+QPOWD"]


# Three stations in reach, as the module lists them (one line: the
# backslashes join them).
STATIONS = """version 2
[replies]
AT+QCOPS=* = +QCOPS: "4G","ZAV Telecom","72405",2850,123,"3A1","1A2B3C4",7,-95,-10 \
| +QCOPS: "4G","Ilha Movel","72411",1300,301,"5B2","2C3D4E5",3,-80,-9 \
| +QCOPS: "3G","ZAV Telecom","72405",10700,88,"1F4A","1A2B3C5",1,-85,-6 | OK
"""


def test_a_scan_gives_the_stations_in_the_librarys_order(start_modem):
    modem = start_modem(STATIONS)
    assert quorvel.scan(retries=0) == [
        Station(Technology.LTE, 724, 11, -80),
        Station(Technology.LTE, 724, 5, -95),
        Station(Technology.WCDMA, 724, 5, -85),
    ]
    sent = modem.commands()
    assert sent.index("AT+COPS=2") < sent.index("AT+QCOPS=7,0") < sent.index("AT+COPS=0")


def test_the_scans_idle_callback(modem, capfd):
    ticks = []

    def on_idle():
        ticks.append(1)
        if len(ticks) == 1:
            print("scanning")  # the script's own output, during the call
            with pytest.raises(RuntimeError, match="scan's idle callback"):
                quorvel.imei()  # would never return
        if len(ticks) == 2:
            raise KeyError("stop")

    with pytest.raises(KeyError, match="stop"):  # raised once the scan is over
        quorvel.scan(Bands(search_mode=SearchMode.LTE_ONLY), on_idle=on_idle, retries=0)
    assert len(ticks) > 2  # the scan went on after the exception
    assert capfd.readouterr().out == "scanning\n"
    sent = modem.commands()
    assert "AT+QCOPS=4,0" in sent and sent[-2] == "AT+COPS=0"


# A Ctrl-C while the scan's callback is about: the scan goes on to its
# end (the module's cannot be cut short), then KeyboardInterrupt.
CTRL_C_DURING_A_SCAN = """
import os, signal, threading, quorvel

ticks = []
def on_idle():
    ticks.append(1)
    if len(ticks) == 2:
        os.kill(os.getpid(), signal.SIGINT)

try:
    quorvel.scan(quorvel.Bands(search_mode=quorvel.SearchMode.LTE_ONLY), on_idle=on_idle, retries=0)
    print("returned")
except KeyboardInterrupt:
    print("KeyboardInterrupt after", "more" if len(ticks) > 2 else "no more", "ticks")
"""


def test_ctrl_c_during_a_scan_is_raised_once_it_is_over(modem):
    run = subprocess.run(
        [sys.executable, "-c", CTRL_C_DURING_A_SCAN], capture_output=True, text=True, timeout=120
    )
    assert run.stdout == "KeyboardInterrupt after more ticks\n", run.stderr
    assert "Exception ignored" not in run.stderr
    assert modem.commands()[-2] == "AT+COPS=0"  # the library's last steps ran
