"""The Pascal unit Varnolo (bindings/pascal/Varnolo.pas) for Delphi and Free
Pascal: the records, the constants, the tape callback's type, the 70
functions under their C names and VarnoloResultText.

How C maps to Pascal:
- records become `T<Name> = packed record` with `P<Name> = ^T<Name>`;
- the calling convention is stdcall on Windows and the platform's C
  convention (cdecl) elsewhere, written out on every declaration because
  Delphi has no macros;
- a pointer the call writes through becomes a `var` parameter (for an array
  the caller passes its first element); a pointer the call only reads, or one
  that may be NULL, stays a pointer (`P<Name>`): Pascal's `const` does not
  promise a reference under stdcall or cdecl, and `const [Ref]` is not
  Free Pascal 3.2's;
- texts and buffers are PAnsiChar.

The text is UTF-8 with a byte-order mark, so that Delphi, which reads a file
without one in the system's ANSI code page, reads the doc comments as
written."""

from __future__ import annotations

import re
import textwrap
from typing import Dict, Iterable, List

from .interface import Arg, CType, Function, Interface, Record

BYTE_ORDER_MARK = "\ufeff"
CALLING_CONVENTION = "{$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}"
LIBRARY_CONSTANT = "VarnoloLibrary"

SCALARS: Dict[str, str] = {
    "uint8_t": "Byte",
    "uint16_t": "Word",
    "int32_t": "Int32",
    "uint32_t": "UInt32",
    "double": "Double",
    "char": "AnsiChar",
    "ResultCode": "TResultCode",
}
# Pointers to scalars, named as both compilers' System unit names them.
SCALAR_POINTERS: Dict[str, str] = {
    "uint8_t": "PByte",
    "uint16_t": "PWord",
    "int32_t": "PInteger",
    "uint32_t": "PCardinal",
    "double": "PDouble",
}

# Words that Delphi or Free Pascal (mode Delphi) reserve; a C name that is one
# of them is written with Pascal's escape, `&`.
RESERVED = frozenset(
    """and array as asm begin case class const constructor destructor dispinterface div do
    downto else end except exports file finalization finally for function goto if implementation
    in inherited initialization inline interface is label library mod nil not object of or out
    packed procedure program property raise record repeat resourcestring set shl shr string then
    threadvar to try type unit until uses var while with xor operator""".split()
)

# Headings of the rulebook's constant groups; flag groups are written in hex
# as UInt32, the others as plain integers.
CONSTANT_GROUPS: Dict[str, str] = {
    "results": "Result codes; 1 to 255 are the register's own status byte, passed up unchanged.",
    "configurationFlags": "Configuration flags for CRConfigureEx and CRGetConfigurationEx.",
    "reportKinds": "CRReport's kinds; any value other than 1 to 4 prints the X report.",
    "stateBits": "Register state bits stored by CRGetState.",
    "tapeInfoFlags": "Control-tape information flags for CRGetCTInfoEx.",
}
FLAG_GROUPS = ("configurationFlags", "stateBits", "tapeInfoFlags")

# A Delphi string literal holds at most 255 characters.
LITERAL_PIECE = 200


def identifier(name: str) -> str:
    return f"&{name}" if name.lower() in RESERVED else name


def record_type(name: str) -> str:
    return f"T{name}"


def pointer_type(name: str) -> str:
    return f"P{name}"


def _value_type(t: CType) -> str:
    if t.base in SCALARS:
        return SCALARS[t.base]
    if t.base == "ControlTapeCallback":
        return "TControlTapeCallback"
    return record_type(t.base)


def _field_type(t: CType) -> str:
    element = _value_type(t)
    return f"array[0..{t.length - 1}] of {element}" if t.length else element


def parameter(arg: Arg) -> str:
    """One Pascal parameter for a C argument (see the module's comment)."""
    t = arg.type
    name = identifier(arg.name)
    if t.is_text or t.is_buffer:
        return f"{name}: PAnsiChar"
    if not t.pointer:
        return f"{name}: {_value_type(t)}"
    if t.const or arg.nullable:
        return f"{name}: {SCALAR_POINTERS.get(t.base) or pointer_type(t.base)}"
    return f"var {name}: {_value_type(t)}"


def _xml(text: str) -> str:
    return " ".join(text.split()).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _wrapped(text: str, indent: str, width: int = 100) -> List[str]:
    """`text` as `///` comment lines of at most `width` characters where the
    words allow; lines after the first are indented by two more spaces."""
    lines = textwrap.wrap(text, width - len(indent) - 6, break_long_words=False, break_on_hyphens=False)
    return [f"{indent}/// {lines[0]}"] + [f"{indent}///   {line}" for line in lines[1:]]


def _doc(tag: str, text: str, indent: str = "", attributes: str = "") -> List[str]:
    if not text.strip():
        return []
    return _wrapped(f"<{tag}{attributes}>{_xml(text)}</{tag}>", indent)


def literal(text: str) -> str:
    """A Pascal string expression for `text`, in pieces Delphi accepts."""
    pieces = [text[i : i + LITERAL_PIECE] for i in range(0, len(text), LITERAL_PIECE)] or [""]
    return " + ".join("'" + piece.replace("'", "''") + "'" for piece in pieces)


def _constants(iface: Interface) -> List[str]:
    unnamed = sorted(set(iface.constants) - set(CONSTANT_GROUPS))
    if unnamed:
        raise ValueError(f"constant groups without a heading in the Pascal unit: {unnamed}")
    out: List[str] = []
    for group, heading in CONSTANT_GROUPS.items():
        values = iface.constants.get(group, {})
        out += ["", f"  {{ {heading} }}"]
        for name, value in sorted(values.items(), key=lambda item: (item[1], item[0])):
            written = f"UInt32(${value:X})" if group in FLAG_GROUPS else str(value)
            out.append(f"  {name} = {written};")
    return out


def _record(record: Record) -> List[str]:
    summary = f"{record.summary} {record.size} bytes.".strip()
    out = [""] + _doc("summary", summary, "  ")
    out.append(f"  {record_type(record.name)} = packed record")
    for f in record.fields:
        out += _doc("summary", f.doc, "    ")
        out.append(f"    {identifier(f.name)}: {_field_type(f.type)};")
    out.append("  end;")
    out.append(f"  {pointer_type(record.name)} = ^{record_type(record.name)};")
    return out


def _callback() -> List[str]:
    return [
        "",
        "  /// <summary>Called once per control-tape entry; return nonzero to go on, 0 to stop.",
        "  ///   The entry is valid only during the call; user is the value given to the",
        "  ///   enumeration, passed through unchanged.</summary>",
        f"  TControlTapeCallback = function(entry: {pointer_type('ControlTapeEntry')}; user: Int32): Int32;",
        f"    {CALLING_CONVENTION};",
    ]


def _argument_doc(arg: Arg) -> str:
    """The argument's doc in Pascal's words, with its buffer size and whether
    it may be nil where the doc does not say so already."""
    doc = re.sub(r"\bNULL\b", "nil", arg.doc)
    notes = []
    if arg.size and f"{arg.size} bytes" not in doc:
        notes.append(f"a buffer of at least {arg.size} bytes")
    if arg.nullable and "nil" not in doc:
        notes.append("may be nil")
    if not notes:
        return doc
    return f"{doc} ({'; '.join(notes)})".strip()


DOCUMENT_REMARK = (
    "A failure does not prove that nothing was printed: compare CRGetNumOfShoppings "
    "before and after before repeating the document."
)


def _function(function: Function) -> List[str]:
    out = [""] + _doc("summary", function.summary)
    for arg in function.args:
        out += _doc("param", _argument_doc(arg), attributes=f' name="{arg.name}"')
    if function.document:
        out += _doc("remarks", DOCUMENT_REMARK)
    params = [parameter(a) for a in function.args]
    if function.returns.base == "void":
        out += _declaration(f"procedure {function.name}", params, ";")
    else:
        out += _declaration(f"function {function.name}", params, f": {_value_type(function.returns)};")
    out.append(f"  {CALLING_CONVENTION}; external {LIBRARY_CONSTANT} name '{function.name}';")
    return out


def _declaration(head: str, params: List[str], tail: str, width: int = 100) -> List[str]:
    """`head(p1; p2; ...)tail`, the parameters carried over to indented lines
    where one line would be longer than `width`."""
    if not params:
        return [head + tail]
    lines = [f"{head}("]
    for number, param in enumerate(params):
        text = param + (")" + tail if number == len(params) - 1 else ";")
        if len(lines[-1]) + 1 + len(text) > width:
            lines.append("  " + text)
        else:
            lines[-1] += ("" if lines[-1].endswith("(") else " ") + text
    return lines


def _functions(iface: Interface) -> List[str]:
    out: List[str] = []
    for group in iface.groups:
        out += ["", f"{{ ---- {group} {'-' * max(3, 70 - len(group))} }}"]
        for function in iface.functions:
            if function.group == group:
                out += _function(function)
    return out


def _result_text(iface: Interface) -> List[str]:
    out = [
        "function VarnoloResultText(Code: Int32): string;",
        "begin",
        "  case Code of",
    ]
    for row in iface.results:
        out.append(f"    {row.name or row.code}:")
        out.append(f"      Result := {literal(row.text)};")
    out += [
        "    1..255:",
        f"      Result := {literal(iface.register_status_text)};",
        "  else",
        f"    Result := {literal(iface.unknown_text)};",
        "  end;",
        "end;",
    ]
    return out


def _lines(parts: Iterable[List[str]]) -> List[str]:
    return [line for part in parts for line in part]


def render(iface: Interface) -> str:
    """The whole text of bindings/pascal/Varnolo.pas."""
    head = [
        "{ Varnolo: the C interface of Varnolo.dll (Windows, 32 and 64 bit) and",
        "  libvarnolo.so.1 (Linux) for Delphi and Free Pascal.",
        "",
        "  Made by bindings/generate from bindings/interface.toml; do not edit.",
        "",
        "  Every function returns a result code (CR_OK = 0 is success) unless its",
        "  comment says otherwise; VarnoloResultText puts a code in words. Records",
        "  are packed to 1 byte. Texts are PAnsiChar in TVarnoloText's code page.",
        "  The library is not thread-safe: call it from one thread at a time. }",
        "unit Varnolo;",
        "",
        "{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}",
        "",
        "interface",
        "",
        "const",
        "  /// <summary>The library file, found by the system's loader.</summary>",
        f"  {LIBRARY_CONSTANT} = {{$IFDEF MSWINDOWS}}'Varnolo.dll'{{$ELSE}}'libvarnolo.so.1'{{$ENDIF}};",
    ]
    types = [
        "",
        "type",
        "  /// <summary>0 is success; see the CR_ constants and VarnoloResultText.</summary>",
        "  TResultCode = Int32;",
        "",
        "  /// <summary>A text in the code page the library reads and writes: the system's ANSI",
        "  ///   code page on Windows, Windows-1251 elsewhere. Pass PAnsiChar(TVarnoloText(S)).</summary>",
        "  TVarnoloText = {$IFDEF MSWINDOWS}AnsiString{$ELSE}type AnsiString(1251){$ENDIF};",
    ]
    tail = [
        "",
        "/// <summary>A sentence for a result code, for people and logs.</summary>",
        "function VarnoloResultText(Code: Int32): string;",
        "",
        "implementation",
        "",
    ]
    lines = _lines(
        [
            head,
            _constants(iface),
            types,
            _lines(_record(r) for r in iface.records.values()),
            _callback(),
            _functions(iface),
            tail,
            _result_text(iface),
            ["", "end."],
        ]
    )
    return BYTE_ORDER_MARK + "\n".join(lines) + "\n"
