"""Texts in every language against the simulated module: sent in the
alphabet that carries them and in parts when long, listed whole with a
long message's parts joined, USSD answers decoded; and the module's
character set, text mode parameters and header values as they were after
each call, however it ended."""

import signal
import threading

import pytest

import quorvel
from quorvel import ModemError, NetworkRefused, sms, ussd

NUMBER = "+5511912345678"
PORTUGUESE = (
    "Bom dia! A reunião de amanhã foi adiada para as 15h, na sala de sempre. Não se esqueça de "
    "trazer o relatório de vendas do trimestre e as notas da última visita ao cliente. Se houver "
    "qualquer problema com o horário, avise-me até às 18h de hoje, por favor. Depois da reunião, "
    "vamos almoçar juntos no restaurante da esquina: dizem que a feijoada de sexta é ótima. Até "
    "amanhã e obrigado pela ajuda, João."
)
# Settings another program left, none of them what a text needs.
OTHERS = ('+CSCS: "GSM"', "+CSMP: 49,169,0,8", "+CSDH: 1")


def module_settings() -> tuple[str, ...]:
    """+CSCS, +CSMP and +CSDH as the module answers them."""
    answers = []
    for query in ("AT+CSCS?", "AT+CSMP?", "AT+CSDH?"):
        reply = quorvel.send_command(query)
        answers.append(next(line for line in reply.split("\n") if line.startswith("+CS")))
    return tuple(answers)


def leave_others() -> None:
    for command in ('AT+CSCS="GSM"', "AT+CSMP=49,169,0,8", "AT+CSDH=1"):
        quorvel.send_command(command)
    assert module_settings() == OTHERS


@pytest.fixture
def others(modem):
    leave_others()
    return modem


def shown(modem) -> list[str]:
    """The messages the network took, a long one's parts joined."""
    return modem.control("show sent").splitlines()


@pytest.mark.parametrize(
    "text, parts, alphabet, options",
    [
        ("Olá, não há sinal — até 10 €", 1, "ucs2", {}),
        ("Valor: [10] {ok} €5 ^~|\\", 1, "gsm7", {}),  # the extension table
        ("Chego as 10 [sala 2]", 1, "gsm7", {}),
        ("Olá! Γειά σου κόσμε 😀 e até logo", 1, "ucs2", {}),
        (PORTUGUESE, 7, "ucs2", {"max_parts": 7}),
        ("Chego as 10 [sala 2] {ok} " * 16, 4, "gsm7", {}),
    ],
)
def test_every_script_arrives_exact(others, text, parts, alphabet, options):
    sent = sms.send(NUMBER, text, **options)
    assert sent and sent.parts == parts and sent.alphabet == alphabet
    assert sent.sent == tuple(range(1, parts + 1)) and sent.not_sent == ()
    entry = f'sent = 1,"{NUMBER}","{text}"'
    if parts > 1:
        entry += f",{sent.reference},{parts}"
    assert shown(others) == [entry]
    assert module_settings() == OTHERS


def test_a_text_that_needs_too_many_parts_is_refused_first(others):
    assert [len(part) for part in sms.plan(NUMBER, PORTUGUESE).parts] == [59] * 6 + [46]
    with pytest.raises(ValueError, match="400 characters need 7 parts of up to 59 characters"):
        sms.send(NUMBER, PORTUGUESE)
    assert shown(others) == []


def test_a_part_refused_says_which_went(others):
    others.set("sms_answer_delay_ms", "800")
    seen = threading.Event()

    def network_goes():
        # The first part is on its way (its text written, the network's
        # answer due), and then the network goes.
        while 'AT+CMGS="+5511912345678"' not in others.commands():
            seen.wait(0.05)
        seen.wait(0.3)
        others.control("network off")

    thread = threading.Thread(target=network_goes)
    thread.start()
    with pytest.raises(NetworkRefused) as refused:
        sms.send(NUMBER, PORTUGUESE, max_parts=7)
    thread.join()
    assert refused.value.sent.sent == (1,) and refused.value.sent.not_sent == (2, 3, 4, 5, 6, 7)
    assert "part 2 of 7" in str(refused.value)
    others.control("network on")
    assert module_settings() == OTHERS


def test_ctrl_c_puts_the_settings_back(others):
    # SIGINT while the second part's answer is awaited: KeyboardInterrupt
    # once that call returns, after the settings are back.
    others.set("sms_answer_delay_ms", "600")
    timer = threading.Timer(0.9, signal.raise_signal, (signal.SIGINT,))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        sms.send(NUMBER, "a" * 400)
    timer.join()
    assert module_settings() == OTHERS


def test_delivered_messages_are_listed_whole(others):
    sms.delete_all()
    others.control("deliver +5521988887777 Olá, não há sinal — até 10 €")
    others.control("deliver order=3,1,2 +5521977776666 " + PORTUGUESE[:201])
    others.control("deliver withhold=2 +5521966665555 " + PORTUGUESE[:300])
    others.control("deliver +5521955554444 " + "z" * 320)
    listed = sms.messages()
    assert [message.text for message in listed] == [
        "Olá, não há sinal — até 10 €",
        PORTUGUESE[:201],
        PORTUGUESE[:67] + PORTUGUESE[134:300],  # the second part never came
        "z" * 320,
    ]
    assert [message.parts for message in listed] == [
        (1,), (3, 4, 2), (5, None, 6, 7, 8), (9, 10, 11)
    ]
    assert [message.complete for message in listed] == [True, True, False, True]
    assert listed[1].number == "+5521977776666" and listed[1].unread
    assert module_settings() == OTHERS
    # Deleting a message deletes its every part; an index of a part too.
    assert sms.delete(listed[1]) is True
    assert sms.delete(6) is True
    assert sms.count() == 4
    assert [message.parts for message in sms.messages()] == [(1,), (9, 10, 11)]
    assert module_settings() == OTHERS


UCS2_BALANCE = (
    "00530061006C0064006F003A002000520024002000310030002C00300030002E0020005600E1006C00690064006F"
    "00200061007400E9002000330030002F00300036002020140020006F006200720069006700610064006F"
)
SCENARIO = f"""version 2

[replies]
AT+CUSD=1,"002A0032003200320023" = OK | wait 200 | +CUSD: 0,"{UCS2_BALANCE}",72
AT+CUSD=1,"002A0031003000300023" = OK | wait 200 | +CUSD: 0,"D3309BFC06D500",15
"""


def test_ussd_answers_in_ucs2_and_packed_are_decoded(start_modem):
    start_modem(SCENARIO)
    leave_others()
    assert ussd.ask("*222#") == quorvel.UssdAnswer(
        0, "Saldo: R$ 10,00. Válido até 30/06 — obrigado", 72
    )
    assert ussd.ask("*100#").text == "Saldo 5"
    assert module_settings() == OTHERS
    with pytest.raises(ValueError, match="at most 21 characters"):
        ussd.ask("Olá, mundo! Saldo até 30")


def test_a_menu_in_the_ucs2_set(others):
    others.set("ussd_answer_delay_ms", "100")
    menu = ussd.ask("*144#")
    assert menu.text == "1 Recarga\n2 Pacotes" and menu.session_open
    assert ussd.ask("2").text == "Pacote 1 GB por R$ 5,00"
    assert 'AT+CUSD=1,"002A0031003400340023"' in others.commands()
    assert module_settings() == OTHERS


def test_a_refused_request_puts_the_set_back(others):
    with pytest.raises(ModemError) as failure:
        ussd.ask("*999#")
    assert failure.value.code == 258
    assert module_settings() == OTHERS
