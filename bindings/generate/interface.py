"""The C interface as bindings/interface.toml describes it, with the result
texts of varnolo_text.h and the constants of the rulebook.

Every generator reads the interface through `load()`; nothing else parses the
description, the text header or the rulebook's constants."""

from __future__ import annotations

import importlib.util
import json
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

REPO = Path(__file__).resolve().parents[2]
DESCRIPTION = REPO / "bindings" / "interface.toml"
TEXT_HEADER = REPO / "include" / "varnolo_text.h"
RULEBOOK = REPO / "python" / "varnolo" / "rulebook.json"

# The scalar types of the interface, with their size in bytes.
SCALARS: Dict[str, int] = {
    "uint8_t": 1,
    "uint16_t": 2,
    "int32_t": 4,
    "uint32_t": 4,
    "double": 8,
    "char": 1,
    "ResultCode": 4,
}
_ARRAY = re.compile(r"^(\w+)\[(\d+)\]$")


@dataclass(frozen=True)
class CType:
    """A C type of a field, an argument or a result: `base`, whether it is a
    pointer (and to const), and an array length for record fields."""

    text: str
    base: str
    pointer: bool = False
    const: bool = False
    length: Optional[int] = None

    @staticmethod
    def parse(text: str) -> "CType":
        t = text.strip()
        array = _ARRAY.match(t)
        if array:
            return CType(t, array.group(1), length=int(array.group(2)))
        const = t.startswith("const ")
        if const:
            t = t[len("const ") :]
        pointer = t.endswith("*")
        base = t.rstrip("*").strip()
        return CType(text.strip(), base, pointer, const)

    @property
    def is_text(self) -> bool:
        """A NUL-terminated text the call reads (const char*)."""
        return self.pointer and self.const and self.base == "char"

    @property
    def is_buffer(self) -> bool:
        """A char buffer the call fills (char*)."""
        return self.pointer and not self.const and self.base == "char"

    @property
    def is_scalar(self) -> bool:
        return not self.pointer and self.length is None and self.base in SCALARS

    def element_size(self, records: Dict[str, "Record"]) -> int:
        if self.base in SCALARS:
            return SCALARS[self.base]
        return records[self.base].size


@dataclass(frozen=True)
class Field:
    name: str
    type: CType
    doc: str
    offset: int
    size: int


@dataclass(frozen=True)
class Record:
    name: str
    size: int
    summary: str
    fields: Tuple[Field, ...]


@dataclass(frozen=True)
class Arg:
    name: str
    type: CType
    doc: str
    size: Optional[int] = None  # bytes of a char* buffer
    nullable: bool = False


@dataclass(frozen=True)
class Result:
    code: int
    when: str


@dataclass(frozen=True)
class Function:
    name: str
    ordinal: int
    group: str
    returns: CType
    summary: str
    args: Tuple[Arg, ...]
    shift: str
    writes: str
    results: Tuple[Result, ...]
    details: str
    document: bool

    def stack_bytes(self, records: Dict[str, Record]) -> int:
        """The bytes a 32-bit caller pushes (the stdcall decoration)."""
        total = 0
        for arg in self.args:
            if arg.type.pointer or arg.type.base == "ControlTapeCallback":
                total += 4
            else:
                total += max(4, arg.type.element_size(records))
        return total


@dataclass(frozen=True)
class ResultText:
    code: int
    name: Optional[str]  # the CR_... macro, where the header names the code
    text: str


@dataclass
class Interface:
    records: Dict[str, Record]
    functions: List[Function]
    results: List[ResultText]  # 0 and 256 upwards, in order
    register_status_text: str  # the sentence for a status byte 1..255
    unknown_text: str  # the sentence for any other code
    constants: Dict[str, Dict[str, int]] = field(default_factory=dict)  # group -> name -> value
    rulebook: dict = field(default_factory=dict)  # the whole rulebook.json

    def function(self, name: str) -> Function:
        return next(f for f in self.functions if f.name == name)

    @property
    def groups(self) -> List[str]:
        seen: List[str] = []
        for f in self.functions:
            if f.group not in seen:
                seen.append(f.group)
        return seen


class DescriptionError(ValueError):
    pass


SHIFTS = ("closed", "open", "any", "none", "")


def _records(raw: list) -> Dict[str, Record]:
    records: Dict[str, Record] = {}
    for r in raw:
        offset = 0
        fields = []
        for f in r["fields"]:
            t = CType.parse(f["type"])
            if t.base not in SCALARS:
                raise DescriptionError(f"{r['name']}.{f['name']}: unknown type {t.text!r}")
            size = SCALARS[t.base] * (t.length or 1)
            fields.append(Field(f["name"], t, f.get("doc", ""), offset, size))
            offset += size
        if offset != r["size"]:
            raise DescriptionError(f"{r['name']}: its fields take {offset} bytes, not {r['size']}")
        records[r["name"]] = Record(r["name"], r["size"], r.get("summary", ""), tuple(fields))
    return records


def _functions(raw: list, records: Dict[str, Record]) -> List[Function]:
    known = set(SCALARS) | set(records) | {"ControlTapeCallback", "void"}
    functions = []
    for f in raw:
        args = []
        for a in f["args"]:
            t = CType.parse(a["type"])
            if t.base not in known:
                raise DescriptionError(f"{f['name']}({a['name']}): unknown type {t.text!r}")
            if t.is_buffer and not a.get("size"):
                raise DescriptionError(f"{f['name']}({a['name']}): a buffer needs its size")
            args.append(Arg(a["name"], t, a.get("doc", ""), a.get("size"), a.get("nullable", False)))
        shift = f.get("shift", "")
        if shift not in SHIFTS:
            raise DescriptionError(f"{f['name']}: shift {shift!r} is not one of {SHIFTS}")
        functions.append(
            Function(
                name=f["name"],
                ordinal=f["ordinal"],
                group=f["group"],
                returns=CType.parse(f["returns"]),
                summary=f.get("summary", ""),
                args=tuple(args),
                shift=shift,
                writes=f.get("writes", ""),
                results=tuple(Result(r["code"], r["when"]) for r in f.get("results", [])),
                details=f.get("details", ""),
                document=f.get("document", False),
            )
        )
    ordinals = sorted(f.ordinal for f in functions)
    if ordinals != list(range(1, len(functions) + 1)):
        raise DescriptionError("the ordinals are not 1 to N, each once")
    return functions


def _texts_module():
    """The Python package's reader of varnolo_text.h (the one parser of it)."""
    spec = importlib.util.spec_from_file_location(
        "varnolo_texts", REPO / "python" / "varnolo" / "texts.py"
    )
    assert spec and spec.loader
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _result_texts(constants: Dict[str, Dict[str, int]]) -> Tuple[List[ResultText], str, str]:
    texts = _texts_module().parse_header(TEXT_HEADER.read_text(encoding="utf-8"))
    names = {value: name for name, value in constants.get("results", {}).items()}
    rows = [ResultText(code, names.get(code), text) for code, text in sorted(texts.by_code.items())]
    return rows, texts.register_status, texts.unknown


def load(path: Path = DESCRIPTION) -> Interface:
    data = tomllib.loads(path.read_text(encoding="utf-8"))
    records = _records(data["records"])
    functions = _functions(data["functions"], records)
    rulebook = json.loads(RULEBOOK.read_text(encoding="utf-8"))
    constants = rulebook["constants"]
    results, status, unknown = _result_texts(constants)
    return Interface(records, functions, results, status, unknown, constants, rulebook)
