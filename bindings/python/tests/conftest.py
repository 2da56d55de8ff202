"""The module simulator at the port the suite's library was built with.

The suite's library (QUORVEL_LIBRARY) opens QUORVEL_TEST_DIR/ttyUSB2 and
keys its modem lock on QUORVEL_TEST_DIR; `modem` starts a fresh simulator
there for each test that asks for it, and the lock's semaphore is removed
when the suite ends.
"""

import ctypes
import os
import pathlib
import socket
import subprocess
import time

import pytest

TEST_DIR = pathlib.Path(os.environ["QUORVEL_TEST_DIR"])
PORT = TEST_DIR / "ttyUSB2"
CONTROL = TEST_DIR / "control"
UPLOAD_DIR = TEST_DIR / "upload"
FLASH_STORE = pathlib.Path(os.environ["FLASH_STORE"])
MODEMSIM = os.environ["QUORVEL_TEST_MODEMSIM"]
LOCK_PROJECT = 213


@pytest.fixture(autouse=True)
def upload_directory(monkeypatch):
    """The suite's library takes its profile uploads from UPLOAD_DIR."""
    import quorvel.profile

    monkeypatch.setattr(quorvel.profile, "UPLOAD_DIRECTORY", f"{UPLOAD_DIR}/")


class Modem:
    """One simulator process, its control channel and the commands it got."""

    def __init__(self, scenario: str | None = None):
        self.log = TEST_DIR / "modemsim.log"
        arguments = [MODEMSIM, "--link", str(PORT), "--control", str(CONTROL), "--verbose"]
        if scenario is not None:
            path = TEST_DIR / "scenario.scn"
            path.write_text(scenario)
            arguments += ["--scenario", str(path)]
        self.output = open(TEST_DIR / "modemsim.out", "w+")
        self.errors = open(self.log, "w+")
        self.process = subprocess.Popen(arguments, stdout=self.output, stderr=self.errors)
        deadline = time.monotonic() + 10
        while "serving" not in pathlib.Path(self.output.name).read_text():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"modemsim did not start: {self.log.read_text()}")
            time.sleep(0.02)

    def control(self, command: str) -> str:
        """Runs a control command; returns its output lines."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as channel:
            channel.connect(str(CONTROL))
            channel.sendall(command.encode() + b"\n")
            answer = b""
            while not (answer.endswith(b"ok\n") or b"error:" in answer):
                chunk = channel.recv(4096)
                if not chunk:
                    break
                answer += chunk
        text = answer.decode()
        if "error:" in text:
            raise AssertionError(f"control {command!r}: {text}")
        return text.removesuffix("ok\n")

    def set(self, key: str, value: str) -> None:
        self.control(f"set {key} {value}")

    def commands(self) -> list[str]:
        """The commands the module received so far, in order."""
        # The simulator writes its log of commands each time it wakes up,
        # before it serves the control channel: once a control command is
        # answered, the log holds every command received before it.
        self.control("show echo")
        return [
            line[2:]
            for line in self.log.read_text(errors="replace").splitlines()
            if line.startswith("> ")
        ]

    def clear(self) -> None:
        """Forgets the commands received so far."""
        self.commands()  # the log complete
        self.errors.truncate(0)
        self.errors.seek(0)

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(10)
        self.output.close()
        self.errors.close()


@pytest.fixture
def modem():
    simulator = Modem()
    yield simulator
    simulator.stop()


@pytest.fixture
def start_modem():
    """Starts the simulator with a scenario of the test's own."""
    started = []

    def start(scenario: str) -> Modem:
        started.append(Modem(scenario))
        return started[-1]

    yield start
    for simulator in started:
        simulator.stop()


@pytest.fixture
def no_modem():
    """No module at the port: the library cannot open it."""
    assert not PORT.exists()
    return PORT


def pytest_sessionfinish(session, exitstatus):
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ftok.argtypes = (ctypes.c_char_p, ctypes.c_int)
    key = libc.ftok(os.fsencode(TEST_DIR), LOCK_PROJECT)
    semaphore = libc.semget(key, 0, 0)
    if key != -1 and semaphore != -1:
        libc.semctl(semaphore, 0, 0)  # IPC_RMID
