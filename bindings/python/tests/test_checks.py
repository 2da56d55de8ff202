"""Input the library would refuse is refused before the call: nothing reaches
the module, and the ValueError names the limit."""

import re

import pytest

import quorvel
from quorvel import Bands, apn, audio, call, net, nv, profile, sim, sms, ussd

REFUSED = [
    # (call, the error names)
    (lambda: sms.send("1" * 90, "Oi"), "QUORVEL_SMS_NUMBER_MAX is 89"),
    (lambda: sms.send('+55"1', "Oi"), "double quote"),
    (
        lambda: sms.send("+5511", "ã" * 355),
        "355 characters need 7 parts of up to 59 characters (UCS2), more than max_parts 6",
    ),
    (lambda: sms.send("+5511", "a" * 269, max_parts=2), "269 characters need 3 parts"),
    (lambda: sms.send("+5511", "Oi", max_parts=0), "max_parts must be 1 to 255"),
    (lambda: sms.send("+5511", "Oi\x1a"), "cannot be sent"),
    (lambda: sms.send("+5511", "Oi\r"), "cannot be sent"),
    (lambda: sms.send("+5511", "Oi\ud83d"), "lone surrogate"),
    (lambda: sms.delete(-1), "index must be 0 to 99999"),
    (lambda: sms.delete(100000), "index must be 0 to 99999"),
    (lambda: quorvel.data.set_autosave(5), "0 or 30 to 65535"),
    (lambda: sms.list_messages(blocks=0), "blocks"),
    (lambda: ussd.request('*144#";+CFUN=0'), "double quote"),
    (lambda: ussd.request("*" * 88), "QUORVEL_USSD_CODE_MAX is 87"),
    (lambda: ussd.ask("ç" * 22), "at most 21 characters"),
    (lambda: ussd.ask('*1"#'), "double quote"),
    (lambda: ussd.route_urc(3), "port must be one of 1, 2"),
    (lambda: call.dial("1" * 28), "QUORVEL_DIAL_NUMBER_MAX is 27"),
    (lambda: call.dial("190;+CFUN=0"), "';'"),
    (lambda: sim.enter_pin("12a4"), "pin must be QUORVEL_PIN_MIN to QUORVEL_PIN_MAX"),
    (lambda: sim.enter_pin(""), "pin must be QUORVEL_PIN_MIN to QUORVEL_PIN_MAX"),
    (lambda: sim.enter_pin("123"), "pin must be QUORVEL_PIN_MIN to QUORVEL_PIN_MAX"),
    (lambda: sim.enter_pin("1" * 9), "pin must be QUORVEL_PIN_MIN to QUORVEL_PIN_MAX"),
    (lambda: sim.enter_puk("1234567", "1234"), "puk must be QUORVEL_PUK_LENGTH"),
    (lambda: sim.enter_puk("12345678", "123456789"), "new_pin must be QUORVEL_PIN_MIN"),
    (lambda: sim.change_pin("1234", ""), "new_pin must be QUORVEL_PIN_MIN"),
    (lambda: sim.enable_pin_lock("1" * 9), "pin must be QUORVEL_PIN_MIN to QUORVEL_PIN_MAX"),
    (lambda: sim.disable_pin_lock("1234\r"), "pin must be QUORVEL_PIN_MIN to QUORVEL_PIN_MAX"),
    (lambda: quorvel.send_command("AT\r\nAT+CFUN=0"), "control character"),
    (lambda: quorvel.send_command("A" * 254), "QUORVEL_AT_COMMAND_MAX is 253"),
    (lambda: quorvel.send_command("ATD*99#"), "leaves command state"),
    (lambda: quorvel.send_command("AT+CSQ;+CGDATA=\"PPP\",1"), "leaves command state"),
    (lambda: quorvel.send_command("AT", length=8193), "QUORVEL_SEND_COMMAND_MAX_LENGTH"),
    (lambda: apn.set_volte("a" * 34), "QUORVEL_VOLTE_APN_MAX is 33"),
    (lambda: apn.set_register("a" * 58), "QUORVEL_REGISTER_APN_MAX is 57"),
    (lambda: apn.set_register('ims",1'), "double quote"),
    (lambda: apn.clear(17), "cid must be one of"),
    (lambda: profile.add("x" * 231), "QUORVEL_MBN_NAME_MAX is 230"),
    (lambda: profile.upload("../passwd", 10), "not empty, '.', '..' or a path"),
    (lambda: profile.upload("a" * 80, 1234), "QUORVEL_MBN_UPLOAD_MAX is 83"),
    (lambda: profile.select("ZAV\0ROW"), "NUL"),
    (lambda: net.set_roaming(3), "mode must be one of 1, 2"),
    (lambda: net.set_scan_mode(5), "mode must be one of"),
    (lambda: net.set_bands(Bands(bands_4g=0x100)), "bands_4g must be a byte"),
    (lambda: net.set_connection_mode(Bands(search_mode=3)), "search_mode must be one of"),
    (lambda: nv.set_ue_usage(0), "mode must be one of 1, 2"),
    (lambda: audio.set_pcm(1000), "pcm_clock must be one of 2000"),
    (lambda: quorvel.sort_stations([quorvel.Station(3, 70000, 5, 1)]), "mcc must fit a 16-bit int"),
    (lambda: quorvel.imei(retries=128), "retries must be 0 to 127"),
    (lambda: quorvel.imei(retries=-1), "retries must be 0 to 127"),
]


@pytest.mark.parametrize("refused, named", REFUSED)
def test_refused_before_anything_is_sent(modem, refused, named):
    with pytest.raises(ValueError, match=re.escape(named)):
        refused()
    assert modem.commands() == []


@pytest.mark.parametrize(
    "wrong",
    [
        lambda: sms.send(5511, "Oi"),
        lambda: quorvel.imei(retries="2"),
        lambda: quorvel.imei(retries=True),
    ],
)
def test_wrong_types_are_type_errors(wrong):
    with pytest.raises(TypeError):
        wrong()


def test_texts_at_their_limits_are_sent(modem):
    assert sms.send("+" + "5" * 88, "a" * 160)
    assert apn.set_volte("a" * 33) is None
    sim.change_pin("1234", "7654321")  # 11 digits together
    sent = modem.commands()
    assert f'AT+CMGS="+{"5" * 88}"' in sent
    assert "a" * 160 + "^Z" in sent
    assert any(command.startswith(f'AT+CGDCONT=2,"IPV4V6","{"a" * 33}",') for command in sent)
    assert 'AT+CPWD="SC","1234","7654321"' in sent


