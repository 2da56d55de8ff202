"""Every cause of a failure, as the package raises it: the same cases as
the tool's table test (tests/tools/quorvel_cli_test.cpp, CausesOfEveryKind),
each against the simulator."""

import pytest

import quorvel
from quorvel import NetworkRefused, NoAnswer, PortError, Refused, call, sms, ussd

CME, CMS = "+CME ERROR", "+CMS ERROR"

# (name, scenario or None, control commands, the call, what it raises,
# the code's type and the code)
CASES = [
    ("port missing", None, None, lambda: quorvel.imei(retries=0), PortError, None, None),
    (
        "module silent",
        "version 2\n[replies]\nAT* = silent\n",
        [],
        lambda: quorvel.imei(retries=0),
        NoAnswer,
        None,
        None,
    ),
    (
        "rebooting",
        None,
        ["reboot 5000"],
        lambda: quorvel.imei(retries=0),
        PortError,
        None,
        None,
    ),
    (
        "module refuses",
        None,
        ["set hang_up_without_call_fails yes"],
        lambda: call.hang_up(retries=0),
        Refused,
        None,
        None,
    ),
    ("module's code", None, [], lambda: ussd.request("*999#"), Refused, CME, 258),
    ("network off, USSD", None, ["network off"], lambda: ussd.request("*222#"), NetworkRefused, CME, 30),
    (
        "network off, text",
        None,
        ["network off"],
        lambda: sms.send("+5511912345678", "oi"),
        NetworkRefused,
        None,
        None,
    ),
    (
        "no carrier",
        None,
        ["set dial_outcome no_carrier"],
        lambda: call.dial("+5511988887777"),
        NetworkRefused,
        None,
        None,
    ),
    (
        "quirk: codes without their blank",
        "version 2\n[quirks]\ncme-without-blank\n[state]\nregistered = no\n",
        [],
        lambda: ussd.request("*222#"),
        NetworkRefused,
        CME,
        30,
    ),
]


@pytest.mark.parametrize(
    "scenario, commands, attempt, raised, code_type, code",
    [case[1:] for case in CASES],
    ids=[case[0] for case in CASES],
)
def test_each_cause_raises_its_error(start_modem, no_modem, scenario, commands, attempt, raised, code_type, code):
    if commands is not None:
        modem = start_modem(scenario or "version 2\n")
        for command in commands:
            modem.control(command)
    with pytest.raises(raised) as failure:
        attempt()
    error = failure.value
    assert type(error) is raised, repr(error)
    assert (error.code_type, error.code) == (code_type, code)
    assert error.cause == {PortError: "no_port", NoAnswer: "no_answer", Refused: "module"}.get(
        raised, "network"
    )
    assert isinstance(error, quorvel.ModemError)
    assert type(error).__module__ == "quorvel"
    if code is not None:
        assert f"({code_type}: {code}" in str(error)


def test_a_sms_listing_as_message_objects(modem):
    """Texts that read like the listing's own lines stay texts; a UCS2 text
    shown in hexadecimal is walked by its characters; AT+CSDH is put back."""
    modem.set("message", '7,"REC UNREAD","+5521900000000","24/02/29,23:59:59+00","OK"')
    listed = sms.messages()
    assert [message.index for message in listed] == sorted(message.index for message in listed)
    seven = next(message for message in listed if message.index == 7)
    assert (seven.text, seven.unread, seven.received, seven.number) == (
        "OK",
        True,
        True,
        "+5521900000000",
    )
    assert seven.time.isoformat() == "2024-02-29T23:59:59+00:00"
    assert modem.control("show text_header_values") == "text_header_values = no\n"
    assert sms.delete(seven) is True
    assert 7 not in [message.index for message in sms.messages()]


def test_a_question_asked_after_a_failure_keeps_its_cause(monkeypatch):
    """serving_network() asks the serving-cell report whether the module
    searches once its own +QENG failed: the error raised is still the
    failed call's, with what the library printed for it. The library's
    calls are stubbed, each with its result and what it prints."""
    from quorvel import _native

    refused = 'AT+QENG="servingcell"\r\r\n+CME ERROR: 30\r\n'

    def network_refused(arguments):
        arguments[0]._obj.value = arguments[1]._obj.value = -1
        return -1, refused

    def in_lte(arguments):
        arguments[0].value = b"LTE"
        return 0, '+QENG: "servingcell","NOCONN","LTE","FDD",724,05\r\nOK\r\n'

    def answers(arguments):
        arguments[0]._obj.value = 1
        return 0, "AT\r\r\nOK\r\n"

    stubs = {
        "quorVel_init": lambda arguments: (0, ""),
        "quorvel_getMNC_MCC_wRetry": network_refused,
        "quorvel_getTechnology_wRetry": in_lte,
        "quorvel_getStatusAT_wRetry": answers,
    }
    monkeypatch.setattr(
        _native, "_captured", lambda function, arguments: stubs[function.__name__](arguments)
    )
    with pytest.raises(NetworkRefused) as failure:
        quorvel.serving_network(retries=0)
    assert (failure.value.code_type, failure.value.code) == (CME, 30)
    assert failure.value.output == refused
    assert _native.last_output() == refused
