"""The Windows kit as a Windows developer unpacks it
(`cmake --workflow --preset windows-kit`; skipped where it was not made)."""

from __future__ import annotations

import re
import struct
import zipfile
from pathlib import Path
from typing import Dict, List

import pytest

from conftest import REPO

VERSION = re.search(r"project\(Varnolo VERSION (\S+)", (REPO / "CMakeLists.txt").read_text()).group(1)  # type: ignore[union-attr]
KIT = REPO / "build" / "windows-kit" / f"Varnolo-{VERSION}-windows.zip"
TOP = f"Varnolo-{VERSION}-windows/"
WIDTHS = {"x86": ("mingw32", 0x14C), "x64": ("mingw64", 0x8664)}  # folder: preset, PE machine

EXPECTED = {
    *(f"{width}/{name}" for width in WIDTHS for name in ("Varnolo.dll", "Varnolo.lib", "libVarnolo.dll.a", "Varnolo.def")),
    "include/varnolo.h", "include/varnolo_text.h", "include/varnolo_labels.h",
    "bindings/dotnet/Varnolo.cs", "bindings/dotnet/Register.cs", "bindings/dotnet/README.md",
    "bindings/pascal/Varnolo.pas", "bindings/pascal/README.md",
    "samples/c/sell_one.c", "samples/csharp/SellOne.cs", "samples/delphi/SellOne.dpr",
    "docs/reference.md", "docs/reference.html", "docs/windows.md",
    "LICENSE", "CHANGELOG.md", "README.md",
}  # fmt: skip


@pytest.fixture(scope="module")
def kit() -> Dict[str, bytes]:
    if not KIT.is_file():
        pytest.skip(f"{KIT} is not made (cmake --workflow --preset windows-kit)")
    with zipfile.ZipFile(KIT) as archive:
        return {name[len(TOP):]: archive.read(name) for name in archive.namelist() if not name.endswith("/")}


def sections(dll: bytes) -> List[str]:
    """The names of a PE file's sections."""
    pe = struct.unpack_from("<I", dll, 0x3C)[0]
    count = struct.unpack_from("<H", dll, pe + 6)[0]
    optional = struct.unpack_from("<H", dll, pe + 20)[0]
    table = pe + 24 + optional
    return [dll[table + 40 * i : table + 40 * i + 8].rstrip(b"\0").decode() for i in range(count)]


def test_the_kit_holds_exactly_its_files_under_one_folder(kit) -> None:
    assert set(kit) == EXPECTED


def test_the_kit_packs_what_the_build_made_and_the_tree_holds(kit) -> None:
    for width, (preset, _) in WIDTHS.items():
        for name in ("Varnolo.dll", "Varnolo.lib", "libVarnolo.dll.a"):
            assert kit[f"{width}/{name}"] == (REPO / "build" / preset / "src" / name).read_bytes(), f"{width}/{name}"
    for header in ("varnolo.h", "varnolo_text.h", "varnolo_labels.h"):
        assert kit[f"include/{header}"] == (REPO / "include" / header).read_bytes()
    assert kit["bindings/pascal/Varnolo.pas"] == (REPO / "bindings" / "pascal" / "Varnolo.pas").read_bytes()


@pytest.mark.parametrize("width", WIDTHS)
def test_each_dll_is_of_its_width_stripped_and_says_what_it_is(kit, width: str) -> None:
    dll = kit[f"{width}/Varnolo.dll"]
    pe = struct.unpack_from("<I", dll, 0x3C)[0]
    assert dll[pe : pe + 4] == b"PE\0\0"
    assert struct.unpack_from("<H", dll, pe + 4)[0] == WIDTHS[width][1]
    assert not [s for s in sections(dll) if s.startswith((".debug", "/"))], sections(dll)
    strings = dll.decode("utf-16-le", errors="replace")
    bits = "32-bit" if width == "x86" else "64-bit"
    assert f"Varnolo fiscal cash register driver ({bits})" in strings
    assert "Copyright (C) 2026 the Varnolo developers" in strings
    assert VERSION in strings


@pytest.mark.parametrize("width", WIDTHS)
def test_the_msvc_import_library_is_in_the_short_import_format(kit, width: str) -> None:
    """Microsoft's linker takes short import members under /SAFESEH; each of
    the 70 functions has one, importing the DLL's plain name."""
    lib = kit[f"{width}/Varnolo.lib"]
    assert lib.startswith(b"!<arch>\n")
    members = re.findall(rb"\0\0\xff\xff\0\0[\x4c\x64][\x01\x86].{12}((?:_?CR\w+)(?:@\d+)?)\0Varnolo\.dll\0", lib, re.S)
    names = {m.decode().lstrip("_").split("@")[0] for m in members}
    assert len(names) == 70
    if width == "x86":  # the names a compiler makes of the stdcall header
        assert b"_CRCreateCheck@24\0" in lib


def test_the_module_definitions_list_every_export_with_its_ordinal(kit, iface) -> None:
    for width in WIDTHS:
        text = kit[f"{width}/Varnolo.def"].decode()
        assert text.startswith("LIBRARY Varnolo.dll\nEXPORTS\n")
        for f in iface.functions:
            name = f"{f.name}@{f.stack_bytes(iface.records)}" if width == "x86" else f.name
            assert re.search(rf"^\s+{re.escape(name)} @{f.ordinal}$", text, re.M), (width, name)


def test_the_reference_names_every_function_in_both_forms(kit, iface) -> None:
    html = kit["docs/reference.html"].decode()
    markdown = kit["docs/reference.md"].decode()
    assert markdown == (REPO / "docs" / "reference.md").read_text(encoding="utf-8")
    for f in iface.functions:
        assert f'<h3 id="{f.name.lower()}">{f.name}</h3>' in html, f.name
        assert f"### {f.name}\n" in markdown
