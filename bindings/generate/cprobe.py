"""A C program that holds the description to varnolo.h.

Compiled against the header (as C11, warnings as errors) it fails when a
function's result or argument types differ (each function is assigned to a
pointer of the described type) or a field's type does (a _Generic selection
per field); run, it prints every record's size
and every field's offset, one line each ("TimeDate 8", "TimeDate.year 2"),
and every function's 32-bit argument bytes ("CRSetTimeDate@8"), for the test
to compare with the description and the export list."""

from __future__ import annotations

from typing import List

from .interface import Arg, Function, Interface


def _param(arg: Arg) -> str:
    return arg.type.text


def _pointer_declaration(function: Function) -> str:
    params = ", ".join(_param(a) for a in function.args) or "void"
    return f"{function.returns.text} (VARNOLO_CALL *const {function.name}_p)({params}) = {function.name};"


def _field_check(record: str, name: str, ctype: str, length) -> str:
    """A declaration that compiles only when the field has the described type."""
    if length:
        probe, wanted = f"&((({record}*)0)->{name})", f"{ctype} (*)[{length}]"
    else:
        probe, wanted = f"((({record}*)0)->{name})", ctype
    return (f"_Static_assert(_Generic({probe}, {wanted}: 1, default: 0), "
            f'"{record}.{name} is not {ctype}{f"[{length}]" if length else ""}");')


def render(iface: Interface) -> str:
    lines: List[str] = [
        "/* Made by bindings/generate from bindings/interface.toml. */",
        "#include <stddef.h>",
        "#include <stdio.h>",
        '#include "varnolo.h"',
        "",
    ]
    for record in iface.records.values():
        lines += [_field_check(record.name, f.name, f.type.base, f.type.length) for f in record.fields]
    lines += ["", "int main(void) {"]
    for function in iface.functions:
        lines.append("  " + _pointer_declaration(function))
    for record in iface.records.values():
        lines.append(f'  printf("{record.name} %u\\n", (unsigned)sizeof({record.name}));')
        for f in record.fields:
            lines.append(
                f'  printf("{record.name}.{f.name} %u\\n", (unsigned)offsetof({record.name}, {f.name}));'
            )
    for function in iface.functions:
        # The pointer is used, so that no compiler drops the check as unused.
        lines.append(f'  printf("{function.name}@{function.stack_bytes(iface.records)} %d\\n", {function.name}_p != 0);')
    lines += ["  return 0;", "}", ""]
    return "\n".join(lines)
