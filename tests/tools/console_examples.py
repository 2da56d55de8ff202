#!/usr/bin/env python3
"""Runs the console examples of the README and of quorvel(1) against the
module simulator, and checks that each prints what the text shows, byte
for byte.

    console_examples.py README MAN_PAGE MODEMSIM QUORVEL

README: each ```console block after a line
    <!-- console: modemsim [ARGUMENTS] -->      a fresh simulator
    <!-- console: then CONTROL; CONTROL ... -->   the same one, after these
                                                 control commands
(a scenario file that ARGUMENTS name is the ``` block after the line
<!-- scenario: NAME -->). MAN_PAGE: the .nf blocks of EXAMPLES, each $
line run against a fresh simulator. Each "$ " line is a shell command,
run in a directory of its own where `quorvel` and
`build/tools/quorvel/quorvel` are QUORVEL (the tests' build of the tool,
pointed at the simulator); the lines up to the next "$ " line (or the
block's end, or an empty line in the man page) are its standard output.
"""

import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import time


# The project id of the lock's key: the tool locks ftok(directory, LOCK_PROJECT)
# of the example's directory, a set that Simulator.stop removes.
LOCK_PROJECT = 213


def ftok(path: pathlib.Path, project: int) -> int:
    status = os.stat(path)
    return ((project & 0xFF) << 24) | ((status.st_dev & 0xFF) << 16) | (status.st_ino & 0xFFFF)


class Simulator:
    def __init__(self, modemsim: str, directory: pathlib.Path, arguments: list[str]):
        self.directory = directory
        self.link = directory / "ttyUSB2"
        self.control_path = directory / "control"
        self.log = open(directory / "modemsim.log", "w")
        self.process = subprocess.Popen(
            [modemsim, "--link", str(self.link), "--control", str(self.control_path)] + arguments,
            cwd=directory,
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )
        deadline = time.monotonic() + 10
        while not (self.link.exists() and self.control_path.exists()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"modemsim did not start: {(directory / 'modemsim.log').read_text()}")
            time.sleep(0.02)

    def control(self, command: str) -> None:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as channel:
            channel.connect(str(self.control_path))
            channel.sendall(command.encode() + b"\n")
            answer = b""
            while not (answer.endswith(b"ok\n") or b"error:" in answer):
                chunk = channel.recv(4096)
                if not chunk:
                    break
                answer += chunk
        if b"error:" in answer:
            raise RuntimeError(f"control {command!r}: {answer.decode()}")

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(10)
        self.log.close()
        lock = "0x%08x" % ftok(self.directory, LOCK_PROJECT)
        subprocess.run(["ipcrm", "-S", lock], capture_output=True)


def readme_blocks(text: str):
    """(how, scenarios, lines) of each console block of the README."""
    scenarios = {}
    for name, body in re.findall(r"<!-- scenario: (\S+) -->\n```\n(.*?)```\n", text, re.S):
        scenarios[name] = body
    for how, body in re.findall(r"<!-- console: (.*?) -->\n```console\n(.*?)```\n", text, re.S):
        yield how, scenarios, body.splitlines()


def man_text(line: str) -> str:
    """A line of roff as it prints (the escapes the examples use)."""
    for escape, character in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\e", "\\")):
        line = line.replace(escape, character)
    return line


def man_blocks(text: str):
    examples = text.split(".SH EXAMPLES", 1)[1].split("\n.SH ", 1)[0]
    for body in re.findall(r"^\.nf\n(.*?)^\.fi\n", examples, re.S | re.M):
        lines = [man_text(line) for line in body.splitlines()]
        if not any(line.startswith("$ ") for line in lines):
            continue
        # An empty line ends an example's output: each is a block of its own.
        block = []
        for line in lines + [""]:
            if line == "":
                if block:
                    yield "modemsim", {}, block
                block = []
            else:
                block.append(line)


def commands(lines: list[str]):
    """(command, expected output) of each $ line."""
    at = 0
    while at < len(lines):
        if not lines[at].startswith("$ "):
            raise ValueError(f"not a command line: {lines[at]!r}")
        command = lines[at][2:]
        at += 1
        output = []
        while at < len(lines) and not lines[at].startswith("$ "):
            output.append(lines[at] + "\n")
            at += 1
        yield command, "".join(output)


def run_blocks(source: str, blocks, modemsim: str, tool: str, work: pathlib.Path) -> int:
    wrong = 0
    simulator = None
    for number, (how, scenarios, lines) in enumerate(blocks, 1):
        directory = work / f"{source}-{number}"
        if how.startswith("then "):
            for control in how[5:].split("; "):
                simulator.control(control)
        else:
            if simulator is not None:
                simulator.stop()
            directory.mkdir(parents=True)
            arguments = how.split()[1:]
            for name, body in scenarios.items():
                (directory / name).write_text(body)
            bin_dir = directory / "bin"
            (directory / "build/tools/quorvel").mkdir(parents=True)
            bin_dir.mkdir()
            for link in (bin_dir / "quorvel", directory / "build/tools/quorvel/quorvel"):
                link.symlink_to(tool)
            simulator = Simulator(modemsim, directory, arguments)
            environment = dict(
                os.environ,
                PATH=f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}",
                QUORVEL_TEST_PORT=str(simulator.link),
                QUORVEL_TEST_LOCK=str(directory),
                QUORVEL_TEST_LOCK_PROJECT=str(LOCK_PROJECT),
                LC_ALL="C.UTF-8",
            )
            environment.pop("QUORVEL_PROVIDER_DATABASE", None)
            cwd = directory
        for command, expected in commands(lines):
            run = subprocess.run(
                ["sh", "-c", command], cwd=cwd, env=environment, capture_output=True, timeout=120
            )
            printed = run.stdout.decode("utf-8", "replace")
            if printed != expected:
                wrong += 1
                print(f"{source}, block {number}: $ {command}\n--- shown\n{expected}--- printed\n{printed}"
                      f"--- standard error\n{run.stderr.decode('utf-8', 'replace')}")
    if simulator is not None:
        simulator.stop()
    return wrong


def main(readme: str, man_page: str, modemsim: str, tool: str) -> int:
    with tempfile.TemporaryDirectory(prefix="quorvel-examples-") as work:
        wrong = run_blocks(
            "README.md", list(readme_blocks(pathlib.Path(readme).read_text())), modemsim, tool,
            pathlib.Path(work)
        )
        wrong += run_blocks(
            "quorvel.1", list(man_blocks(pathlib.Path(man_page).read_text())), modemsim, tool,
            pathlib.Path(work)
        )
    print("examples: " + ("all as shown" if not wrong else f"{wrong} not as shown"))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
