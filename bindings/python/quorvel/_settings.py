"""The module's own settings that a call changes for a while: the
character set (+CSCS, 3GPP TS 27.007 5.5), the text mode parameters
(+CSMP) and the header values shown (+CSDH, TS 27.005 3.3), as the quorvel
tool keeps them (tools/quorvel/module_settings.hpp). They are the module's
for every program that uses it, so each is read before it is changed and
put back to what it was when the block ends, however it ends."""

import re
import signal
import threading

from ._native import ModemError, Refused, last_output

_STATED = {
    # What a value the module states may hold: it is written back as it
    # came, so nothing in it may end the command or start another.
    "+CSCS": re.compile(r'"[A-Za-z0-9-]+"'),
    "+CSMP": re.compile(r'[0-9,"/:+-]+'),
    "+CSDH": re.compile(r"[0-9]+"),
}
_MEANING = {"+CSCS": "character set", "+CSMP": "text mode parameters", "+CSDH": "header values"}
_HELD = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}


class ModuleSettings:
    """A block that changes the module's settings: each set() reads the
    setting first, and every setting changed is put back at the block's
    end, the last change first, with the signals that would interrupt
    that held until it is done (raised once the settings are back)."""

    def __init__(self, retries: int):
        from . import send_command  # the package's passthrough, over this module

        self._send_command = send_command
        self._retries = retries
        self._before: dict[str, str] = {}
        self._now: dict[str, str] = {}
        self._changed: list[str] = []

    def __enter__(self) -> "ModuleSettings":
        return self

    def before(self, name: str) -> str:
        """The setting as the module states it ("\\"IRA\\"", "17,167,0,0")."""
        if name not in self._before:
            reply = self._send_command(f"AT{name}?", retries=self._retries)
            match = re.search(rf"^\{name}: (.*?) *$", reply, re.M)
            value = match.group(1) if match else ""
            if not _STATED[name].fullmatch(value) or value.count('"') % 2:
                raise Refused(
                    "quorvel_sendCommand_wRetry", 0, last_output(),
                    f"no {_MEANING[name]} in the answer to AT{name}?: it cannot be changed "
                    "and put back",
                )
            self._before[name] = self._now[name] = value
        return self._before[name]

    def set(self, name: str, value: str) -> None:
        """Sets the value unless the module has it already; Refused (or
        another ModemError) when the module did not take it."""
        self.before(name)
        if self._now[name] == value:
            return
        if name not in self._changed:
            self._changed.append(name)  # before it is sent: it may be taken
        self._ok(f"AT{name}={value}")
        self._now[name] = value

    def _ok(self, command: str) -> None:
        reply = self._send_command(command, retries=self._retries)
        lines = [line for line in reply.split("\n") if line.strip()]
        if not lines or lines[-1].strip() != "OK":
            raise Refused("quorvel_sendCommand_wRetry", -1, last_output(), f"{command} refused")

    def __exit__(self, kind, error, traceback) -> None:
        failures = []
        main = threading.current_thread() is threading.main_thread()
        if main:
            held = signal.pthread_sigmask(signal.SIG_BLOCK, _HELD)
        try:
            while self._changed:
                name = self._changed[-1]
                command = f"AT{name}={self._before[name]}"
                try:
                    self._ok(command)
                    self._now[name] = self._before[name]
                except Exception as failure:  # noqa: BLE001 - each setting is put back
                    failures.append((command, failure))
                self._changed.pop()
        finally:
            if main:
                signal.pthread_sigmask(signal.SIG_SETMASK, held)
        if failures and error is None:
            command, failure = failures[0]
            name = command[2:7]
            detail = (
                f"the module did not take {command}: its {_MEANING[name]} may stay "
                f"{self._now[name]}"
            )
            if isinstance(failure, ModemError):
                kind = type(failure)
                raise kind(failure.export, failure.result, failure.output, detail) from failure
            raise failure
        if error is not None:
            for command, _ in failures:
                error.add_note(f"the module did not take {command}")
