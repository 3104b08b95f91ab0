"""The machine-wide policy values as deploy/PolicyValues.tsv writes them down, for the
scripts that check the installer (scripts/windows/make_msi.py) and the Group Policy
templates (check_policy.py) against the programs.

  import policy_table
  key, values = policy_table.read()   # values: [Value], in the file's order
"""

import os
from dataclasses import dataclass

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "deploy", "PolicyValues.tsv")
TYPES = {"path": ("REG_SZ", "REG_EXPAND_SZ"), "switch": ("REG_DWORD",)}


@dataclass(frozen=True)
class Value:
    name: str  # the registry value and the JSON member
    kind: str  # path or switch
    types: tuple  # registry types the programs take; the first is the one written
    prop: str  # the installer property that gives it

    @property
    def written(self):
        return self.types[0]


class TableError(Exception):
    pass


def read(path=TABLE):
    key, values = None, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            where = f"{os.path.normpath(path)}:{number}"
            if fields[0] == "key" and len(fields) == 2:
                key = fields[1]
            elif fields[0] == "value" and len(fields) == 5:
                _, name, kind, types, prop = fields
                types = tuple(types.split(","))
                if kind not in TYPES or not set(types) <= set(TYPES[kind]):
                    raise TableError(f"{where}: {name} is {kind} read as {','.join(types)}")
                values.append(Value(name, kind, types, prop))
            else:
                raise TableError(f"{where}: neither a key nor a value row")
    if key is None or not values:
        raise TableError(f"{path}: needs a key row and value rows")
    return key, values
