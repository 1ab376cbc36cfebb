"""python3 -m bindings.generate [--check] [--html FILE] [--probe FILE]

Writes every file made from bindings/interface.toml: the C# and Pascal
bindings, the Python package's declarations and the reference in Markdown.
--check writes nothing and exits 1, with a diff, when a file differs from
what its generator makes now. --html writes the reference as one HTML page;
--probe writes the C program that holds the description to varnolo.h."""

from __future__ import annotations

import argparse
import difflib
import sys
from pathlib import Path
from typing import Callable, Dict

from . import cprobe, interface, python_ctypes, reference

Renderer = Callable[[interface.Interface], str]


def outputs() -> Dict[Path, Renderer]:
    made: Dict[Path, Renderer] = {
        interface.REPO / "python" / "varnolo" / "_records.py": python_ctypes.render_records,
        interface.REPO / "python" / "varnolo" / "_prototypes.py": python_ctypes.render_prototypes,
        interface.REPO / "docs" / "reference.md": reference.render_markdown,
    }
    try:
        from . import csharp

        made[interface.REPO / "bindings" / "dotnet" / "Varnolo.cs"] = csharp.render
    except ImportError:
        pass
    try:
        from . import pascal

        made[interface.REPO / "bindings" / "pascal" / "Varnolo.pas"] = pascal.render
    except ImportError:
        pass
    return made


def main() -> int:
    parser = argparse.ArgumentParser(prog="python3 -m bindings.generate", description=__doc__.splitlines()[2])
    parser.add_argument("--check", action="store_true", help="compare, write nothing")
    parser.add_argument("--html", type=Path, help="write the reference as HTML to this file")
    parser.add_argument("--probe", type=Path, help="write the C layout probe to this file")
    options = parser.parse_args()
    iface = interface.load()
    if options.html:
        options.html.write_text(reference.render_html(iface), encoding="utf-8")
    if options.probe:
        options.probe.write_text(cprobe.render(iface), encoding="utf-8")
    if options.html or options.probe:
        return 0
    stale = 0
    for path, render in outputs().items():
        text = render(iface)
        old = path.read_text(encoding="utf-8") if path.exists() else ""
        if text == old:
            continue
        name = str(path.relative_to(interface.REPO))
        if options.check:
            stale += 1
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), text.splitlines(True), name, name + " (made now)"))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
            print(f"wrote {name}")
    if stale:
        print(f"{stale} file(s) differ from bindings/interface.toml: run python3 -m bindings.generate", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
