"""The interface description against what the compilers and the export list
say: a description that drifts from varnolo.h would generate bindings that
corrupt memory or call the wrong function."""

from __future__ import annotations

import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import REPO
from bindings.generate import cprobe, interface


def test_every_record_has_the_c_compilers_size_and_offsets(iface, c_layout) -> None:
    for record in iface.records.values():
        assert c_layout.size(record.name) == record.size, record.name
        for field in record.fields:
            assert c_layout.offset(record.name, field.name) == field.offset, f"{record.name}.{field.name}"


def test_the_description_names_every_function_of_the_header_once(iface) -> None:
    header = (REPO / "include" / "varnolo.h").read_text(encoding="utf-8")
    declared = re.findall(r"VARNOLO_API\s+\w+\s+VARNOLO_CALL\s+(CR\w+)\(", header)
    assert sorted(declared) == sorted(f.name for f in iface.functions)
    # The probe, compiled with incompatible pointer types as errors, holds
    # each described signature to the header's (see c_layout).


def test_ordinals_and_argument_bytes_are_the_export_lists(iface, c_layout) -> None:
    listed = {
        m.group(2): (int(m.group(1)), int(m.group(3)))
        for m in re.finditer(r"VARNOLO_EXPORT\(\s*(\d+), (\w+), (\d+)\)",
                             (REPO / "src" / "exports" / "exports.inc").read_text(encoding="utf-8"))
    }  # fmt: skip
    described = {f.name: (f.ordinal, f.stack_bytes(iface.records)) for f in iface.functions}
    assert described == listed
    for f in iface.functions:
        assert c_layout.values[f"{f.name}@{f.stack_bytes(iface.records)}"] == 1


@pytest.mark.parametrize("compiler", ["i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc"])
def test_the_signatures_hold_with_the_windows_calling_convention(iface, compiler, tmp_path: Path) -> None:
    """With __stdcall the 32-bit function types differ from cdecl ones, so a
    described convention that differs from the header's fails to compile."""
    if shutil.which(compiler) is None:
        pytest.skip(f"{compiler} is not installed (scripts/setup installs it)")
    source = tmp_path / "probe.c"
    source.write_text(cprobe.render(iface), encoding="utf-8")
    compiled = subprocess.run(
        [compiler, "-std=c11", "-Wall", "-Werror", "-fsyntax-only", f"-I{REPO / 'include'}", str(source)],
        capture_output=True, text=True,
    )  # fmt: skip
    assert compiled.returncode == 0, compiled.stderr


def test_a_description_whose_fields_do_not_add_up_is_refused(tmp_path: Path) -> None:
    text = (REPO / "bindings" / "interface.toml").read_text(encoding="utf-8")
    broken = tmp_path / "interface.toml"
    broken.write_text(text.replace('name = "year", type = "uint16_t"', 'name = "year", type = "uint8_t"', 1),
                      encoding="utf-8")  # fmt: skip
    with pytest.raises(interface.DescriptionError, match="TimeDate: its fields take 7 bytes, not 8"):
        interface.load(broken)


def test_the_generated_files_are_current() -> None:
    checked = subprocess.run([sys.executable, "-m", "bindings.generate", "--check"], cwd=REPO,
                             capture_output=True, text=True)  # fmt: skip
    assert checked.returncode == 0, checked.stdout + checked.stderr


def _after(text: str, anchor: str, old: str, new: str) -> str:
    at = text.index(anchor)
    return text[:at] + text[at:].replace(old, new, 1)


DRIFTS = [
    ("a field's sign", lambda t: _after(t, 'name = "CheckItem"', 'name = "taxNumber", type = "uint32_t"',
                                        'name = "taxNumber", type = "int32_t"'),
     "CheckItem.taxNumber is not int32_t"),
    ("an array's length", lambda t: _after(t, 'name = "GoodsEntry"', '"char[14]"', '"char[13]"'),
     "GoodsEntry"),
    ("an argument's sign", lambda t: _after(t, 'name = "CRSetSectionName"', 'type = "uint32_t"', 'type = "int32_t"'),
     "incompatible pointer type"),
    ("a lost const", lambda t: _after(t, 'name = "CRConfigure"', '"const RegisterConfiguration*"',
                                      '"RegisterConfiguration*"'),
     "incompatible pointer type"),
    ("a result type", lambda t: _after(t, 'name = "CRGetCRNumber"', 'returns = "uint32_t"', 'returns = "int32_t"'),
     "incompatible pointer type"),
]  # fmt: skip


@pytest.mark.parametrize("drift, expected", [(d[1], d[2]) for d in DRIFTS], ids=[d[0] for d in DRIFTS])
def test_the_probe_refuses_a_description_that_drifted_from_the_header(drift, expected, tmp_path: Path) -> None:
    described = tmp_path / "interface.toml"
    described.write_text(drift((REPO / "bindings" / "interface.toml").read_text(encoding="utf-8")), encoding="utf-8")
    try:
        source = cprobe.render(interface.load(described))
    except interface.DescriptionError as error:  # a record whose fields no longer add up
        assert expected in str(error)
        return
    (tmp_path / "probe.c").write_text(source, encoding="utf-8")
    compiled = subprocess.run(["cc", "-std=c11", "-Wall", "-Werror", "-fsyntax-only", f"-I{REPO / 'include'}",
                               str(tmp_path / "probe.c")], capture_output=True, text=True)  # fmt: skip
    assert compiled.returncode != 0
    assert expected in compiled.stderr
