#!/usr/bin/python3
"""Prints what the module says about itself and its network, as a field
engineer's first look at a board: identity, SIM, serving cell and signal.

    modem-report.py            # every item, one a line
    modem-report.py --json     # the same as one JSON document

An item the module cannot give is reported with the export that failed;
the library's own messages are shown only with --verbose.
"""

import argparse
import dataclasses
import json
import sys

import quorvel

ITEMS = [
    ("IMEI", quorvel.imei),
    ("Firmware revision", quorvel.firmware_revision),
    ("ICCID", quorvel.iccid),
    ("PIN state", quorvel.sim.pin_state),
    ("Operator", quorvel.operator_name),
    ("Serving network", quorvel.serving_network),
    ("Technology", quorvel.technology),
    ("Signal level (dBm)", quorvel.signal_level),
    ("Serving cell", quorvel.cell),
    ("Band", quorvel.band),
]


def plain(value):
    """A value as JSON takes it: dataclasses as objects, enumerations by name."""
    if dataclasses.is_dataclass(value):
        return {
            field.name: plain(getattr(value, field.name)) for field in dataclasses.fields(value)
        }
    if hasattr(value, "name") and isinstance(value, int):
        return value.name
    return value


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--json", action="store_true", help="print one JSON document")
    parser.add_argument("--verbose", action="store_true", help="show the library's messages")
    parser.add_argument("--retries", type=int, default=2, help="retries of each call (default 2)")
    options = parser.parse_args()

    if not quorvel.alive(retries=options.retries):
        print("the module does not answer", file=sys.stderr)
        return 1
    report, failed = {}, False
    for label, query in ITEMS:
        try:
            value = query(retries=options.retries)
        except quorvel.ModemError as error:
            value, failed = f"not available ({error})", True
        if options.verbose and quorvel.last_output().strip():
            print(f"[{label}] {quorvel.last_output().strip()}", file=sys.stderr)
        report[label] = "not reported" if value is None else plain(value)
    if options.json:
        print(json.dumps(report, indent=2, ensure_ascii=False))
    else:
        for label, value in report.items():
            print(f"{label:20} {value}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
