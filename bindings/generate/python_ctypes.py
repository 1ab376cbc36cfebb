"""The Python package's ctypes declarations: the records (_records.py) and
the prototypes of the 70 functions (_prototypes.py)."""

from __future__ import annotations

from typing import List

from .interface import Arg, CType, Interface

HEADER = '"""{what}\n\nMade by bindings/generate from bindings/interface.toml; do not edit."""\n'

_CTYPES = {
    "uint8_t": "c_uint8",
    "uint16_t": "c_uint16",
    "int32_t": "c_int32",
    "uint32_t": "c_uint32",
    "double": "c_double",
    "char": "c_char",
    "ResultCode": "c_int32",
}


def _field_type(t: CType) -> str:
    base = _CTYPES[t.base]
    return f"{base} * {t.length}" if t.length else base


def render_records(iface: Interface) -> str:
    out: List[str] = [
        HEADER.format(what="The packed records of varnolo.h, byte for byte."),
        "from __future__ import annotations",
        "",
        "import ctypes",
        "from ctypes import c_char, c_double, c_int32, c_uint8, c_uint16, c_uint32",
    ]
    for record in iface.records.values():
        out += ["", "", f"class {record.name}(ctypes.Structure):"]
        if record.summary:
            out.append(f'    """{record.summary} {record.size} bytes."""')
            out.append("")
        out.append("    _pack_ = 1")
        out.append("    _fields_ = [")
        for f in record.fields:
            out.append(f'        ("{f.name}", {_field_type(f.type)}),')
        out.append("    ]")
    return "\n".join(out) + "\n"


def _arg_type(arg: Arg) -> str:
    t = arg.type
    if t.base == "ControlTapeCallback":
        return "ControlTapeCallback"
    if t.is_text or t.is_buffer:
        return "c_char_p"
    if t.pointer:
        inner = _CTYPES.get(t.base, f"r.{t.base}")
        return f"POINTER({inner})"
    return _CTYPES.get(t.base, f"r.{t.base}")


def _result_type(t: CType) -> str:
    return "None" if t.base == "void" else _CTYPES[t.base]


def render_prototypes(iface: Interface) -> str:
    out: List[str] = [
        HEADER.format(what="The 70 functions' prototypes and the tape callback's type."),
        "from __future__ import annotations",
        "",
        "import ctypes",
        "import sys",
        "from ctypes import POINTER, c_char_p, c_double, c_int32, c_uint16, c_uint32",
        "from typing import Any, Dict, Sequence, Tuple",
        "",
        "from . import _records as r",
        "",
        "WINDOWS = sys.platform == \"win32\"",
        "",
        "if WINDOWS:  # the DLL's functions and its tape callback use the standard Windows convention",
        "    FUNCTYPE: Any = ctypes.WINFUNCTYPE  # type: ignore[attr-defined]",
        "else:",
        "    FUNCTYPE = ctypes.CFUNCTYPE",
        "",
        "ControlTapeCallback = FUNCTYPE(c_int32, POINTER(r.ControlTapeEntry), c_int32)",
        "",
        "# name: (result type, argument types); result None = void",
        "PROTOTYPES: Dict[str, Tuple[Any, Sequence[Any]]] = {",
    ]
    group = None
    for function in iface.functions:
        if function.group != group:
            group = function.group
            out.append(f"    # {group}")
        args = ", ".join(_arg_type(a) for a in function.args)
        if len(function.args) == 1:
            args += ","
        out.append(f'    "{function.name}": ({_result_type(function.returns)}, ({args})),')
    out.append("}")
    return "\n".join(out) + "\n"
