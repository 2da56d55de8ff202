#!/usr/bin/env python3
"""Validates the tool's JSON documents against their commands' schemas.

    validate_documents.py SCHEMA DOCUMENTS

DOCUMENTS holds one JSON object per line: {"schema": "<name in $defs>",
"document": ..., "valid": true|false}. Each document is checked by
python3-jsonschema (Draft 2020-12) against #/$defs/<schema> of SCHEMA;
every one that does not come out as "valid" says is printed, and the exit
status is then 1.
"""

import json
import sys

import jsonschema


def main(schema_path: str, documents_path: str) -> int:
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    wrong = 0
    with open(documents_path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            record = json.loads(line)
            name = record["schema"]
            if name not in schema["$defs"]:
                print(f"{number}: no schema {name!r}")
                wrong += 1
                continue
            # The command's definition, with the rest of the file for its
            # references.
            validator = jsonschema.Draft202012Validator(
                {"$defs": schema["$defs"], "$ref": f"#/$defs/{name}"}
            )
            errors = sorted(validator.iter_errors(record["document"]), key=lambda e: e.path)
            if bool(errors) == record.get("valid", True):
                wrong += 1
                reasons = "; ".join(
                    f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in errors[:3]
                )
                expected = "valid" if record.get("valid", True) else "invalid"
                print(f"{number}: {name}: expected {expected}: {reasons}\n  {json.dumps(record['document'])}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
