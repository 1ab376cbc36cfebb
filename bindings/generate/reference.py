"""The reference of the C interface: every function with its arguments,
results, what it writes back and which shift it needs, in Markdown (kept in
docs/reference.md) and as one HTML page (made for the packages)."""

from __future__ import annotations

import re
from typing import List

from .interface import REPO, Arg, Function, Interface, Record

SHIFT_WORDS = {
    "closed": "Needs a closed shift: refused with 261 while a shift is open.",
    "open": "Needs an open shift.",
    "any": "Works with the shift open or closed.",
    "none": "No traffic: the register is not asked.",
    "": "",
}


def lost_reply_recipe() -> str:
    """The header's comment on document calls that fail, as Markdown."""
    header = (REPO / "include" / "varnolo.h").read_text(encoding="utf-8")
    match = re.search(r"/\* (A document call .*?)\*/", header, re.S)
    if match is None:
        raise ValueError("varnolo.h has lost its comment on failed document calls")
    lines = [re.sub(r"^ ?\* ?", "", line) for line in match.group(1).splitlines()]
    text = "\n".join(line.rstrip() for line in lines).strip()
    # "   1. ..." numbered steps stay a list; indented continuation joins them.
    out: List[str] = []
    for line in text.splitlines():
        step = re.match(r"\s+(\d+\.) (.*)", line)
        if step:
            out.append(f"{step.group(1)} {step.group(2)}")
        elif line.startswith("      ") and out:
            out[-1] += " " + line.strip()
        else:
            out.append(line)
    return "\n".join(out).replace("\n\n", "\n\n")


def _c_signature(function: Function) -> str:
    params = ", ".join(f"{a.type.text} {a.name}" for a in function.args)
    return f"{function.returns.text} {function.name}({params or 'void'});"


def _cell(text: str) -> str:
    return " ".join(text.split()).replace("|", "\\|") or " "


def _arg_row(arg: Arg) -> str:
    notes = []  # what the description knows and the doc does not say yet
    if arg.size and f"{arg.size} bytes" not in arg.doc:
        notes.append(f"at least {arg.size} bytes")
    if arg.nullable and "NULL" not in arg.doc:
        notes.append("may be NULL")
    doc = arg.doc + (f" ({'; '.join(notes)})" if notes else "")
    return f"| `{arg.name}` | `{arg.type.text}` | {_cell(doc)} |"


def _result_row(code: int, when: str) -> str:
    status = re.match(r"1 to 255:?\s*", when)
    if code == 1 and status:  # the register's own status bytes, one row for all
        return f"| 1 to 255 | {_cell(when[status.end():])} |"
    return f"| {code} | {_cell(when)} |"


def _record(record: Record) -> List[str]:
    out = [f"### {record.name}", "", f"{record.summary} {record.size} bytes, packed to 1 byte.", ""]
    out += ["| Offset | Field | Type | Meaning |", "|---:|---|---|---|"]
    out += [f"| {f.offset} | `{f.name}` | `{f.type.text}` | {_cell(f.doc)} |" for f in record.fields]
    return out + [""]


def _function(function: Function, iface: Interface) -> List[str]:
    out = [f"### {function.name}", "", "```c", _c_signature(function), "```", ""]
    bytes_ = function.stack_bytes(iface.records)
    out.append(f"{function.summary}".strip())
    out += ["", f"Ordinal {function.ordinal}; 32-bit symbol `{function.name}@{bytes_}`."]
    if SHIFT_WORDS[function.shift]:
        out[-1] += " " + SHIFT_WORDS[function.shift]
    out.append("")
    if function.args:
        out += ["| Argument | Type | Meaning |", "|---|---|---|"]
        out += [_arg_row(a) for a in function.args]
        out.append("")
    if function.writes:
        out += [f"**Writes back:** {function.writes.strip()}", ""]
    if function.results:
        out += ["| Result | When |", "|---:|---|"]
        out += [_result_row(r.code, r.when) for r in function.results]
        out.append("")
    if function.details:
        out += [function.details.strip(), ""]
    if function.document:
        out += ["A failure does not prove that nothing was printed: see "
                "[When a document call fails](#when-a-document-call-fails).", ""]
    return out


def _anchor(name: str) -> str:
    return re.sub(r"[^a-z0-9 -]", "", name.lower()).replace(" ", "-")


def render_markdown(iface: Interface) -> str:
    out: List[str] = [
        "# Varnolo C interface reference",
        "",
        "<!-- Made by bindings/generate from bindings/interface.toml; do not edit. -->",
        "",
        "`Varnolo.dll` (Windows, 32 and 64 bit) and `libvarnolo.so` (Linux) export the same "
        f"{len(iface.functions)} functions, declared in `varnolo.h`. On Windows they use the "
        "standard calling convention of Windows libraries (`__stdcall`), are exported under their "
        "plain names with fixed ordinals, and take texts in the system's ANSI code page; on Linux "
        "they use the platform's C convention. Open the session with `CRInitInterface`, make the "
        "other calls, and end it with `CRDestroyInterface`. The library keeps no state between "
        "calls but the session, and is not thread-safe: call it from one thread at a time.",
        "",
        "Every function returns a result code (0 is success) unless its entry says otherwise. "
        "Amounts are doubles in currency units; records are packed to 1 byte.",
        "",
        "## Contents",
        "",
        "- [Result codes](#result-codes)",
        "- [When a document call fails](#when-a-document-call-fails)",
        "- [Records](#records)",
    ]
    out += [f"- [{group}](#{_anchor(group)})" for group in iface.groups]
    out += ["", "## Result codes", "", "| Code | Name | Meaning |", "|---:|---|---|"]
    for row in iface.results:
        out.append(f"| {row.code} | {'`' + row.name + '`' if row.name else ' '} | {_cell(row.text)} |")
        if row.code == 0:
            out.append(f"| 1 to 255 | | {_cell(iface.register_status_text)} The code is the register's status byte. |")
    out += ["", "## When a document call fails", "", lost_reply_recipe(), "", "## Records", ""]
    for record in iface.records.values():
        out += _record(record)
    for group in iface.groups:
        out += [f"## {group}", ""]
        for function in iface.functions:
            if function.group == group:
                out += _function(function, iface)
    return "\n".join(out).rstrip() + "\n"


STYLE = """body{font-family:system-ui,sans-serif;max-width:60rem;margin:2rem auto;padding:0 1rem;line-height:1.45}
code,pre{font-family:ui-monospace,monospace;font-size:.95em}pre{background:#f4f4f4;padding:.6rem;overflow-x:auto}
table{border-collapse:collapse;margin:.5rem 0}th,td{border:1px solid #ccc;padding:.25rem .5rem;vertical-align:top}
h3{border-top:1px solid #ddd;padding-top:1rem}"""


def render_html(iface: Interface) -> str:
    import markdown  # Debian's python3-markdown; only the packages need the HTML

    body = markdown.markdown(render_markdown(iface), extensions=["tables", "fenced_code", "toc"])
    return (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Varnolo C interface reference</title>\n"
        f"<style>\n{STYLE}\n</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n"
    )
