"""The radio switches and the scan of the base stations: the calls that take
seconds by design (the switches' pause, the scan's radio restart)."""

import pytest

import quorvel
from quorvel import ModemError, SearchMode, Station, Technology, radio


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


def test_a_scan_with_its_idle_callback(modem, capfd):
    ticks = []

    def on_idle():
        if not ticks:
            print("scanning")  # the script's own output, during the call
            with pytest.raises(RuntimeError, match="scan's idle callback"):
                quorvel.imei()
        ticks.append(1)

    stations = quorvel.scan(SearchMode.ALL, on_idle=on_idle, retries=0)
    assert stations and all(isinstance(station, Station) for station in stations)
    assert {station.technology for station in stations} <= set(Technology)
    assert quorvel.sort_stations(stations) == stations  # in the library's order already
    assert ticks
    assert capfd.readouterr().out == "scanning\n"
    assert "AT+COPS=2" in modem.commands() and "AT+COPS=0" in modem.commands()


def test_an_exception_in_the_callback_is_raised_after_the_scan(modem):
    def on_idle():
        raise KeyError("stop")

    with pytest.raises(KeyError, match="stop"):
        quorvel.scan(SearchMode.LTE_ONLY, on_idle=on_idle, retries=0)
    assert modem.commands()[-2] == "AT+COPS=0"  # the scan ran to its end
