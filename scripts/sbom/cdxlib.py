"""What make_bom.py and check_bom.py share: the canonical form of a bill, the serial
number derived from it, and file hashes."""

import hashlib
import json
import uuid

SPEC_VERSION = "1.6"
SCHEMA_URL = f"http://cyclonedx.org/schema/bom-{SPEC_VERSION}.schema.json"

# The serial number is a name-based UUID of the bill's content, so the same release gives
# the same bill, and a bill changed after it was written no longer matches its number.
SERIAL_NAMESPACE = uuid.uuid5(uuid.NAMESPACE_DNS, "rigscout.halvex.example")


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def canonical(doc):
    return json.dumps(doc, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def serial_number(doc):
    body = {k: v for k, v in doc.items() if k != "serialNumber"}
    return f"urn:uuid:{uuid.uuid5(SERIAL_NAMESPACE, canonical(body).decode('utf-8'))}"


def dumps(doc):
    return json.dumps(doc, sort_keys=True, indent=2, ensure_ascii=False) + "\n"


def walk_components(components):
    """Every component, nested ones included, depth first."""
    for c in components or []:
        yield c
        yield from walk_components(c.get("components"))
