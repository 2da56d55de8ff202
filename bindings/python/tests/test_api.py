"""The package against the simulated module: values, sentinels, errors,
retries and the library's messages."""

import concurrent.futures
import datetime
import json
import os
import pathlib
import pickle
import subprocess
import sys
import threading

import pytest

import quorvel
from quorvel import (
    Bands,
    CellState,
    FrequencyBand,
    ModemError,
    NetworkCode,
    Registration,
    SearchMode,
    SignalQuality,
    Station,
    Technology,
    apn,
    audio,
    call,
    data,
    gps,
    ims,
    net,
    nv,
    profile,
    sim,
    sms,
    ussd,
)
from conftest import FLASH_STORE, PORT, UPLOAD_DIR

# The simulator's default module: (call, what it gives).
DEFAULTS = [
    (quorvel.imei, "867698041234567"),
    (quorvel.serial_number, "QV2412AB0001"),
    (quorvel.iccid, "89550534000012345678"),
    (quorvel.firmware_revision, "QVSIM01A01"),
    (quorvel.own_number, "+5511987654321"),
    (quorvel.operator_name, "ZAV Telecom"),
    (quorvel.home_network, NetworkCode(mcc=724, mnc=5)),
    (quorvel.serving_network, NetworkCode(mcc=724, mnc=5)),
    (quorvel.alive, True),
    (quorvel.signal_2g, SignalQuality(rssi=-73, bit_error_rate=None)),
    (quorvel.signal_level, -95),
    (quorvel.quality, -10),
    (quorvel.cell_identity, quorvel.CellIdentity(cell_id=0x1A2B3C4, area_code=0x3A1)),
    (quorvel.registration, Registration.HOME),
    (quorvel.data_registration, Registration.HOME),
    (quorvel.data_connection, True),
    (quorvel.access_technology, "FDD LTE"),
    (quorvel.technology, "LTE"),
    (quorvel.band, FrequencyBand(frequency_mhz=2630.0, band=2600, ul_bandwidth=5, dl_bandwidth=5)),
    (quorvel.temperatures, quorvel.Temperatures(36, 35, 37)),
    (quorvel.voltage, 3.67),
    (sim.pin_state, "READY"),
    (sim.pin_lock, True),
    (sim.card_status, 1),
    (sms.count, 2),
    (net.roaming, 1),
    (ims.status, quorvel.ImsStatus(setting=0, state=1)),
    (ims.address, "10.46.0.9"),
    (nv.ue_usage, 0),
    (nv.ims_enabled, 1),
    (nv.sms_only, 0),
    (nv.service_domain, 2),
    (audio.voice_status, "0101000000000000"),
    (data.usage, quorvel.DataUsage(sent=5368709120, received=12884901888)),
    (lambda: profile.find("Zav Telecom"), quorvel.ProfileState(present=True, selected=False)),
]


@pytest.mark.parametrize(
    "query, expected", DEFAULTS, ids=lambda item: getattr(item, "__name__", None)
)
def test_queries_give_the_modules_values(modem, query, expected):
    assert query() == expected


def test_the_serving_cell_report_of_each_technology(modem):
    lte = quorvel.cell()
    assert (lte.technology, lte.state, lte.mcc, lte.mnc, lte.cell_id) == (
        Technology.LTE,
        CellState.NOCONN,
        724,
        5,
        0x1A2B3C4,
    )
    assert (lte.lte.pcid, lte.lte.earfcn, lte.lte.tac, lte.lte.rsrp, lte.lte.sinr) == (
        123,
        2850,
        0x3A1,
        -95,
        15,
    )
    assert lte.wcdma is None and lte.gsm is None

    modem.control("cell wcdma")
    wcdma = quorvel.cell()
    assert wcdma.technology == Technology.WCDMA and wcdma.lte is None
    assert wcdma.wcdma == quorvel.WcdmaCell(0x1F4A, 10700, 123, 1, -85, -6, 0, 1, 2, 3, 4)

    modem.control("cell gsm")
    gsm = quorvel.cell()
    assert gsm.technology == Technology.GSM and gsm.cell_id == 0x2B3C
    assert (gsm.gsm.lac, gsm.gsm.bsic, gsm.gsm.rxlev, gsm.gsm.rxlev_sub, gsm.gsm.rxqual_full) == (
        0x1F4A,
        20,
        -70,
        -72,
        0,
    )


# What the module does not report, as None: (control commands, call, the
# value the library gives for it).
NOT_REPORTED = [
    (["cell lte state=LIMSRV"], lambda: quorvel.cell().lte.rsrp),  # NO_SERVICE_MARK
    (["cell wcdma state=LIMSRV"], lambda: quorvel.cell().wcdma.rscp),
    (["cell gsm state=LIMSRV"], lambda: quorvel.cell().gsm.rxlev),
    (["cell lte state=LIMSRV"], quorvel.signal_level),  # NO_SERVICE_MARK
    (["cell lte state=LIMSRV"], quorvel.serving_network),  # -1, -1
    (["cell wcdma state=LIMSRV"], quorvel.technology),  # "buSc"
    (["cell gsm state=LIMSRV"], quorvel.band),  # NO_SERVICE_MARK at 3.0 MHz
    (["cell wcdma state=LIMSRV"], quorvel.signal_3g),  # 0
    ([], quorvel.signal_3g),  # an LTE cell has none: untouched
    (["cell gsm"], quorvel.quality),  # untouched
    (["signal csq=99 ber=99"], lambda: quorvel.signal_2g().rssi),  # NO_SERVICE_MARK
    (["signal csq=99 ber=99"], lambda: quorvel.signal_2g().bit_error_rate),  # 99
    (["set network_access CDMA"], quorvel.access_technology),  # "------"
    (["set urc_port usbat", "ring"], call.number),  # a withheld number: ""
]


@pytest.mark.parametrize("commands, query", NOT_REPORTED)
def test_what_the_module_does_not_report_is_none(modem, commands, query):
    for command in commands:
        modem.control(command)
    assert query() is None


def test_values_beside_the_sentinels_stay(modem):
    modem.control("cell wcdma")
    assert quorvel.signal_3g() == -85
    assert quorvel.band() == FrequencyBand(2140.0, 2100, 0, 0)
    modem.control("signal csq=31 ber=0")
    assert quorvel.signal_2g() == SignalQuality(rssi=-51, bit_error_rate=0)


def test_a_failure_names_the_export_and_its_result(no_modem, capfd):
    print("before")
    with pytest.raises(ModemError) as failure:
        quorvel.signal_2g(retries=0)
    print("after")
    assert (failure.value.export, failure.value.result) == ("quorvel_getSignalLevel2G_wRetry", -1)
    assert str(failure.value) == "quorvel_getSignalLevel2G_wRetry returned -1"
    # The library's message is kept, and out of the script's output.
    assert failure.value.output == f"Erro ao abrir a porta: {PORT}"
    assert quorvel.last_output() == failure.value.output
    assert capfd.readouterr().out == "before\nafter\n"
    copy = pickle.loads(pickle.dumps(failure.value))  # as multiprocessing passes it on
    assert (copy.export, copy.result, copy.output) == (
        failure.value.export,
        -1,
        failure.value.output,
    )


def test_the_librarys_messages_are_kept_per_call(modem, capfd):
    assert quorvel.serial_number() == "QV2412AB0001"
    assert quorvel.last_output() == "\n SN: QV2412AB0001"
    assert quorvel.imei() == "867698041234567"
    assert quorvel.last_output() == ""
    apn.set_register("internet")
    assert quorvel.last_output().startswith("set_APNtoRegister\n*************CMD: AT+CGDCONT=1,")
    assert capfd.readouterr().out == ""


# A script whose second thread prints while the first one's call runs.
PRINTING_THREAD = """
import threading, time, quorvel

def printer():
    time.sleep(0.05)  # once the call has begun
    for n in range(10):
        print(f"tick {n}", flush=True)
        time.sleep(0.02)

deadline = quorvel.time_usec() + 300_000
thread = threading.Thread(target=printer)
thread.start()
quorvel.sleep_until(deadline)  # the capture is on while it sleeps
thread.join()
print(repr(quorvel.last_output()))
"""


def test_what_other_threads_print_during_a_call_reaches_the_script():
    run = subprocess.run([sys.executable, "-c", PRINTING_THREAD], capture_output=True, text=True)
    assert run.stdout == "".join(f"tick {n}\n" for n in range(10)) + "''\n", run.stderr


def test_a_network_error_of_ussd_carries_the_librarys_text(modem):
    with pytest.raises(ModemError) as failure:
        ussd.request("*999#")
    assert failure.value.result == -2
    assert failure.value.detail == "Erro desconhecido. Verifique o número USSD escolhido."
    assert "returned -2: Erro desconhecido" in str(failure.value)


def test_a_ussd_session(modem):
    assert ussd.request("*222#") == '\n\n+CUSD: 0,"Saldo: R$ 10,00. Validade: 30/06/2024",15\n\n'
    sent = modem.commands()
    assert sent[0] == 'AT+QURCCFG="urcport","usbat"' and sent[-1] == 'AT+QURCCFG="urcport","uart1"'


@pytest.mark.parametrize(
    "attempt, arguments, command, retries, attempts",
    [
        (call.hang_up, (), "ATH0", None, 3),  # the default: two retries
        (call.hang_up, (), "ATH0", 0, 1),
        (call.dial, ("+5511988887777",), "ATD+5511988887777;", None, 1),  # none unless asked
        (call.dial, ("+5511988887777",), "ATD+5511988887777;", 1, 2),
        (sms.send, ("+5511988887777", "Oi"), 'AT+CMGS="+5511988887777"', None, 1),
        (ussd.request, ("*144#",), 'AT+CUSD=1,"*144#"', None, 1),
        (sim.enter_pin, ("0000",), "AT+CPIN=0000", 5, 1),  # a wrong code reaches the SIM once
    ],
)
def test_retries(modem, attempt, arguments, command, retries, attempts):
    # A module that refuses all of them: no call (and a hang-up without one
    # refused), no network for the messages and USSD, a SIM waiting for its
    # PIN.
    modem.set("hang_up_without_call_fails", "yes")
    modem.set("dial_outcome", "no_carrier")
    modem.set("sim", "pin")
    with pytest.raises(ModemError):
        attempt(*arguments, **({} if retries is None else {"retries": retries}))
    assert modem.commands().count(command) == attempts


def test_the_sim_codes(modem):
    sim.disable_pin_lock("1234")
    assert sim.pin_lock() is False
    sim.enable_pin_lock("1234")
    assert sim.pin_lock() is True
    sim.change_pin("1234", "4321")
    modem.set("sim", "pin")
    assert sim.pin_state() == "SIM PIN"
    sim.enter_pin("4321")
    assert sim.pin_state() == "READY"
    modem.set("sim", "puk")
    sim.enter_puk("12345678", "2468")
    assert sim.pin_state() == "READY"
    sim.set_detection(1, 1)
    assert "AT&W" in modem.commands()
    with pytest.raises(ModemError, match="quorvel_setSimStatus_wRetry returned -1"):
        sim.set_status(1, retries=0)


def test_messages_sent_listed_and_deleted(modem):
    assert sms.send("+5511912345678", "Reunião às 10h") == quorvel.Sent(1, (1,), (), "ucs2")
    sms.set_ira_charset()
    listing = sms.list_messages()
    assert (
        listing.startswith('AT+CMGL="ALL"')
        and "Chego as 10" in listing
        and listing.endswith("OK\n\n")
    )
    assert sms.delete(1) is True
    assert sms.count() == 1
    assert sms.delete_all() is True
    assert sms.count() == 0
    long_text = "x" * 240
    modem.set("message", f'1,"REC READ","+5511987654321","24/01/05,10:00:00-12","{long_text}"')
    with pytest.raises(ModemError):  # the listing is longer than one block
        sms.list_messages(blocks=1, retries=0)


def test_a_call_dialled_listed_and_ended(modem):
    call.dial("+5511988887777")
    assert quorvel.last_output().startswith("Buffer Returned: ")
    assert call.current_id() == 1
    assert call.status(1) == quorvel.CallStatus(state=2, direction=0)
    assert call.number() == "+5511988887777"
    with pytest.raises(ModemError):
        call.status(2, retries=0)
    call.hang_up()
    modem.set("urc_port", "usbat")
    modem.control("ring +5511912345678")
    call.answer()
    assert call.status(1) == quorvel.CallStatus(state=0, direction=1)


def test_a_gps_fix(modem):
    gps.disable()
    modem.set("gnss_fixed", "no")
    with pytest.raises(ModemError):
        gps.position(retries=0)
    gps.enable()
    modem.control("fix -23.50205 -46.62613 760")
    assert gps.position() == quorvel.Fix(latitude=-23.50205, longitude=-46.62613)
    modem.set("gnss_utc", "011516.000")
    modem.set("gnss_date", "010124")
    when = gps.time()
    assert when == quorvel.GpsTime(2023, 12, 31, 22, 15, 16)
    assert when.datetime == datetime.datetime(2024, 1, 1, 1, 15, 16, tzinfo=datetime.timezone.utc)
    assert quorvel.last_output().startswith("\n UTC: 011516.000 Latitude: ")
    gps.stop_nmea()


def test_the_data_counter(modem):
    data.reset()
    modem.control("traffic 100 2000")
    assert data.usage() == quorvel.DataUsage(sent=100, received=2000)


def test_a_profile_uploaded_added_and_selected(modem):
    (UPLOAD_DIR / "zav.mbn").write_bytes(b"\x00profile\r\n\x1a")
    profile.upload("zav.mbn", 11)
    modem.clear()
    with pytest.raises(ValueError, match="has 11 bytes, not 12"):  # nothing sent
        profile.upload("zav.mbn", 12, retries=0)
    with pytest.raises(ValueError, match="no file"):
        profile.upload("nada.mbn", retries=0)
    assert modem.commands() == []
    with pytest.raises(quorvel.Refused) as refused:  # the module holds it already
        profile.upload("zav.mbn", retries=0)
    assert (refused.value.code, refused.value.code_type) == (407, "+CME ERROR")
    profile.add("zav.mbn")
    profile.select("ZAV")
    sent = modem.commands()
    assert sent[-2:] == ['AT+QMBNCFG="Add","RAM:zav.mbn"', 'AT+QMBNCFG="select","ZAV_Brasil_VoLTE"']


def test_the_connection_mode_takes_the_hosts_preset(modem):
    FLASH_STORE.write_text('SYSTEM_CTRL="0"\n')
    net.set_connection_mode(Bands(options=0x01, search_mode=SearchMode.ALL))
    assert 'AT+QCFG="band",FF,80000D7,0,1' in modem.commands()
    FLASH_STORE.unlink()
    with pytest.raises(ModemError) as failure:
        net.set_connection_mode(Bands(options=0x01))
    assert failure.value.result == -10


# Exports that only act: (call, the command it sends).
ACTIONS = [
    (sms.set_text_mode, "AT+CMGF=1"),
    (sms.set_ira_charset, 'AT+CSCS="IRA"'),
    (lambda: ussd.route_urc(ussd.URC_USBAT), 'AT+QURCCFG="urcport","usbat"'),
    (audio.set_loudspeaker_volume, "AT+CLVL=3"),
    (audio.start_pcm_clock, 'AT+QCFG="pcmclk",1'),
    (audio.set_pcm, "AT+QDAI=1,0,0,4,0"),
    (audio.set_sidetone_gain, "AT+QSIDET=1298"),
    (audio.set_mode, "AT+QAUDMOD=0"),
    (audio.set_uplink_gain, "AT+QMIC=4000,8000"),
    (audio.set_emergency_numbers_with_sim, "AT+QECCNUM=1,1,"),
    (audio.set_emergency_numbers_without_sim, "AT+QECCNUM=1,0,"),
    (audio.disable_voice_ecc, 'AT+QNVW=5280,0,"0102000000000000"'),
    (gps.enable, "AT+QGPS=1"),
    (gps.disable, "AT+QGPSEND"),
    (gps.stop_nmea, 'AT+QGPSCFG="outport","none"'),
    (lambda: net.set_roaming(net.ROAMING_ON), 'AT+QCFG="roamservice",2'),
    (lambda: net.set_scan_mode(SearchMode.LTE_ONLY), 'AT+QCFG="nwscanmode",3'),
    (lambda: net.set_bands(Bands(0xF0, 0xF0, 0xF7)), 'AT+QCFG="band",FF,80000D7,0,1'),
    (net.select_automatically, "AT+COPS=0,1"),
    (net.lte_only, 'AT+QCFG="nwscanmode",3'),
    (net.set_antenna_diversity, "AT+QNVFW="),
    (ims.enable, 'AT+QCFG="ims", 1'),
    (ims.disable, 'AT+QCFG="ims",'),
    (lambda: apn.set_volte("ims"), 'AT+CGDCONT=2,"IPV4V6","ims"'),
    (lambda: apn.clear(1), "AT+CGDCONT=1"),
    (lambda: nv.set_ue_usage(2), "AT+QNVFW="),
    (nv.set_data_centric, "AT+QNVFW="),
    (nv.ims_off, "AT+QNVFW="),
    (nv.sms_only_off, "AT+QNVFW="),
    (nv.data_only, 'AT+QCFG="servicedomain",2,1'),
    (data.reset, "AT+QGDCNT=0"),
    (lambda: data.set_autosave(60), "AT+QAUGDCNT=60"),
    (lambda: profile.select("Zav"), 'AT+QMBNCFG="select","ZAV_Brasil_VoLTE"'),
    (quorvel.radio.factory_reset, "AT+QPRTPARA=3"),
]


@pytest.mark.parametrize("act, command", ACTIONS)
def test_actions_send_their_command(modem, act, command):
    assert act() is None
    assert any(
        sent.upper().startswith(command.upper()) for sent in modem.commands()
    ), modem.commands()


def test_a_command_passed_through(modem):
    assert quorvel.send_command("AT+COPS=3,2;+COPS?") == (
        'AT+COPS=3,2;+COPS?\n\n\n\n+COPS: 0,2,"72405",7\n\n\n\nOK\n\n'
    )
    with pytest.raises(ModemError):  # a reply longer than the buffer is not stored
        quorvel.send_command("AT+CSQ", length=8, retries=0)


def test_the_library_session_and_clock(modem):
    quorvel.init()
    quorvel.end()  # the library has no ended state
    assert quorvel.imei() == "867698041234567"
    start = quorvel.time_usec()
    quorvel.sleep_until(start + 50_000)
    assert quorvel.time_usec() - start >= 50_000


def test_the_modem_lock_held_by_the_script(modem):
    answers = []
    with quorvel.modem_lock():
        with pytest.raises(RuntimeError, match="modem lock"):
            quorvel.imei()
        waiting = threading.Thread(target=lambda: answers.append(quorvel.imei()))
        waiting.start()
        waiting.join(0.5)
        assert waiting.is_alive() and modem.commands() == []  # another thread's call waits
    waiting.join(10)
    assert answers == ["867698041234567"]
    assert quorvel.imei() == "867698041234567"


def test_the_librarys_order_of_stations():
    lte, gsm = Technology.LTE, Technology.GSM
    stations = [
        Station(lte, 724, 5, 10),
        Station(lte, 724, 6, 30),
        Station(gsm, 724, 2, 50),
        Station(gsm, 724, 3, 70),
    ]
    assert [s.order_key for s in quorvel.sort_stations(stations)] == [30, 10, 70, 50]
    assert quorvel.sort_stations([]) == []


def test_threads_take_turns_and_keep_their_own_replies(modem):
    modem.control("fix -23.50205 -46.62613 760")
    gps.enable()
    work = [
        (quorvel.imei, "867698041234567", ""),
        (quorvel.serial_number, "QV2412AB0001", "\n SN: QV2412AB0001"),
        (quorvel.iccid, "89550534000012345678", ""),
        (quorvel.signal_level, -95, ""),
        (lambda: quorvel.cell().cell_id, 0x1A2B3C4, ""),
        (sms.count, 2, ""),
        (lambda: gps.time().second, 16, "\n UTC: 141516.000"),
        (lambda: apn.set_register("internet"), None, "set_APNtoRegister\n"),
    ]
    barrier = threading.Barrier(len(work))

    def run(query, expected, output):
        barrier.wait()
        for _ in range(5):
            assert query() == expected
            assert quorvel.last_output().startswith(output)
        return True

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        done = [pool.submit(run, *item) for item in work]
        assert all(future.result(timeout=60) for future in done)


def test_the_example_script(modem):
    script = pathlib.Path(os.environ["QUORVEL_TEST_EXAMPLES"]) / "modem-report.py"
    run = subprocess.run([sys.executable, script, "--json"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    report = json.loads(run.stdout)
    assert report["IMEI"] == "867698041234567"
    assert report["Serving cell"]["technology"] == "LTE"
    assert report["Band"] == {
        "frequency_mhz": 2630.0,
        "band": 2600,
        "ul_bandwidth": 5,
        "dl_bandwidth": 5,
    }


# A script whose other threads write while its calls run: through a
# logging handler on sys.stdout, straight to descriptor 1, and from child
# processes. None of it may go into the library's messages.
OTHER_WRITERS = """
import logging, os, subprocess, sys, threading, quorvel

logging.basicConfig(stream=sys.stdout, format="%(message)s", level=logging.INFO)
done = threading.Event()

def writer(kind):
    for n in range(200):
        if kind == "log":
            logging.info("log %d", n)
        elif kind == "write":
            os.write(1, b"write %d\\n" % n)
        elif n % 10 == 0:
            subprocess.run([sys.executable, "-c", f"print('child {n}')"], check=True)

threads = [threading.Thread(target=writer, args=(kind,)) for kind in ("log", "write", "child")]
for thread in threads:
    thread.start()
outputs = []
while any(thread.is_alive() for thread in threads):
    quorvel.sleep_until(quorvel.time_usec() + 2000)
    outputs.append(quorvel.last_output())
for thread in threads:
    thread.join()
sys.stdout.flush()
print("outputs", repr(set(outputs)))
"""


def test_only_the_librarys_messages_are_taken():
    run = subprocess.run([sys.executable, "-c", OTHER_WRITERS], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    for kind, count in (("log", 200), ("write", 200), ("child", 20)):
        assert sum(line.startswith(kind + " ") for line in lines) == count, kind
    assert lines[-1] == "outputs {''}"


# A fork while another thread is inside a call: the child's calls run and
# keep their own messages, beside the parent's.
FORK_DURING_A_CALL = """
import os, threading, time, quorvel

def long_call():
    quorvel.sleep_until(quorvel.time_usec() + 500_000)

thread = threading.Thread(target=long_call)
thread.start()
time.sleep(0.1)  # the thread is inside its call
child = os.fork()
if child == 0:
    for _ in range(20):
        assert quorvel.serial_number() == "QV2412AB0001"
        assert quorvel.last_output() == "\\n SN: QV2412AB0001", repr(quorvel.last_output())
    os._exit(0)
for _ in range(20):
    assert quorvel.imei() == "867698041234567"
    assert quorvel.last_output() == "", repr(quorvel.last_output())
_, status = os.waitpid(child, 0)
thread.join()
print("child", os.waitstatus_to_exitcode(status))
"""


def test_a_fork_during_a_call(modem):
    run = subprocess.run(
        [sys.executable, "-c", FORK_DURING_A_CALL], capture_output=True, text=True, timeout=60
    )
    assert run.returncode == 0, run.stderr
    assert run.stdout == "child 0\n"


def test_manual_operator_selection(modem):
    listed = net.operators()
    assert listed[0] == quorvel.Operator(2, "ZAV Telecom", "ZAV Telecom", 724, 5, net.E_UTRAN)
    net.select(listed[0])
    assert 'AT+COPS=1,2,"72405",7' in modem.commands()
    assert quorvel.send_command("AT+COPS?").split("\n")[4].startswith("+COPS: 1,")
    net.select_automatically()
    assert quorvel.send_command("AT+COPS?").split("\n")[4].startswith("+COPS: 0,")
    with pytest.raises(ValueError):
        net.select("7240")


def test_no_coverage_is_a_state(modem):
    modem.control("network off")
    assert quorvel.serving_network() is None
    assert quorvel.technology() is None
    assert quorvel.registration() == Registration.SEARCHING
