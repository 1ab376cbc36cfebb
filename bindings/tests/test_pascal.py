"""The Pascal unit bindings/pascal/Varnolo.pas, compiled with Free Pascal
against libvarnolo.so: its records against the C compiler's layout, its
imports and result texts, a sale and a tape walk on varnolo-sim, and the
sample.

On Linux the unit declares the functions and the callback cdecl, the
platform's C convention; on Windows stdcall (the Windows branch is compiled
for 64-bit Windows where the compiler's sources allow it)."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from pathlib import Path
from typing import Dict, List, Optional

import pytest

from bindings.generate import pascal
from bindings.generate.interface import Interface
from conftest import LIBRARY, REPO

FPC = shutil.which("fpc")
pytestmark = pytest.mark.skipif(FPC is None, reason="Free Pascal (fpc) is not installed: apt-get install fpc")

UNIT_FOLDER = REPO / "bindings" / "pascal"
PROGRAMS = REPO / "bindings" / "tests" / "pascal"
SAMPLE = UNIT_FOLDER / "samples" / "SellOne.dpr"
RUN_TIMEOUT = 120  # seconds; a program that hangs on the line fails instead of stalling the run


class FreePascal:
    """Compiles Pascal programs with the unit into one folder (units and
    programs), linked against the built library, and runs them."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self.built: Dict[Path, Path] = {}

    def build(self, source: Path) -> Path:
        if source not in self.built:
            program = self.folder / source.stem
            compiled = subprocess.run(
                [str(FPC), "-Sew", f"-Fu{UNIT_FOLDER}", f"-Fu{PROGRAMS}", f"-FU{self.folder}",
                 f"-Fl{LIBRARY.parent}", f"-o{program}", str(source)],  # fmt: skip
                cwd=self.folder, capture_output=True, text=True,
            )
            assert compiled.returncode == 0, f"fpc {source.name}:\n{compiled.stdout}{compiled.stderr}"
            self.built[source] = program
        return self.built[source]

    def run(self, source: Path, com1: str = "") -> subprocess.CompletedProcess:
        """Runs the program with COM1 naming the device `com1` (empty: the
        library's default) and the library found beside the build; its
        output is read as UTF-8."""
        env = dict(os.environ, LD_LIBRARY_PATH=str(LIBRARY.parent), VARNOLO_COM1=com1,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")  # fmt: skip
        return subprocess.run(
            [str(self.build(source))], env=env, cwd=self.folder, capture_output=True,
            text=True, encoding="utf-8", timeout=RUN_TIMEOUT,
        )  # fmt: skip


@pytest.fixture(scope="session")
def free_pascal(tmp_path_factory: pytest.TempPathFactory) -> FreePascal:
    return FreePascal(tmp_path_factory.mktemp("pascal"))


def ran(result: subprocess.CompletedProcess) -> List[str]:
    assert result.returncode == 0, f"exit {result.returncode}:\n{result.stdout}{result.stderr}"
    return result.stdout.splitlines()


# ---- the unit's records, imports and texts ------------------------------------------

# Codes the library never returns, and the register's status bytes, beside
# the codes the text header names.
UNNAMED_CODES = {1: "status", 128: "status", 255: "status", -1: "unknown", 260: "unknown",
                 262: "unknown", 270: "unknown", 2147483647: "unknown"}  # fmt: skip


def expected_texts(iface: Interface) -> Dict[int, str]:
    texts = {row.code: row.text for row in iface.results}
    words = {"status": iface.register_status_text, "unknown": iface.unknown_text}
    texts.update({code: words[kind] for code, kind in UNNAMED_CODES.items()})
    return texts


def layout_probe(iface: Interface) -> str:
    """A program that prints every record's SizeOf and every field's offset
    as the C probe does ("TimeDate 8", "TimeDate.year 2"), each result
    code's text ("text 257 ..."), and takes the address of every function,
    so that a name the library does not export fails the link."""
    lines = ["program LayoutProbe;", "{$MODE DELPHI}", "uses Varnolo;", "begin"]
    for record in iface.records.values():
        name, pointer = pascal.record_type(record.name), pascal.pointer_type(record.name)
        lines.append(f"  Writeln('{record.name} ', SizeOf({name}));")
        for f in record.fields:
            field = pascal.identifier(f.name)
            lines.append(f"  Writeln('{record.name}.{f.name} ', PtrUInt(@{pointer}(nil)^.{field}));")
    for code in expected_texts(iface):
        lines.append(f"  Writeln('text {code} ', VarnoloResultText({code}));")
    for function in iface.functions:
        lines.append(f"  Writeln('function {function.name} ', @{function.name} <> nil);")
    lines.append("end.")
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def probe_output(free_pascal: FreePascal, iface: Interface) -> List[str]:
    source = free_pascal.folder / "LayoutProbe.dpr"
    source.write_text(layout_probe(iface), encoding="utf-8")
    return ran(free_pascal.run(source))


def test_every_record_lays_out_as_in_c(probe_output, iface, c_layout) -> None:
    expected: Dict[str, int] = {}
    for record in iface.records.values():
        expected[record.name] = c_layout.size(record.name)
        for f in record.fields:
            expected[f"{record.name}.{f.name}"] = c_layout.offset(record.name, f.name)
    pascal_layout = {key: int(value) for key, value in (line.split() for line in probe_output
                                                         if re.match(r"^\w+(\.\w+)? \d+$", line))}  # fmt: skip
    assert pascal_layout == expected


def test_every_function_is_imported_and_every_code_has_its_text(probe_output, iface) -> None:
    imported = {line.split()[1] for line in probe_output if line.startswith("function ") and line.endswith(" TRUE")}
    assert imported == {f.name for f in iface.functions}
    texts = {int(code): text for code, text in
             (line.split(" ", 2)[1:] for line in probe_output if line.startswith("text "))}  # fmt: skip
    assert texts == expected_texts(iface)


# ---- against the simulator --------------------------------------------------------------


def step_results(lines: List[str]) -> Dict[str, str]:
    """The "<step>: <code> <text>" lines of a test program, by step."""
    return dict(line.split(": ", 1) for line in lines if re.match(r"^[\w ]+: -?\d+ ", line))


def printed_document(paper: str, title: str) -> str:
    """The one document on the paper with this title line, from its header
    to the rule that ends it."""
    found = [d for d in paper.split("=" * 36 + "\n") if re.search(rf"^{re.escape(title)}  ", d, re.M)]
    assert len(found) == 1, f"{len(found)} documents titled {title} on the paper:\n{paper}"
    return found[0]


def test_a_sale_prints_and_reads_back(free_pascal, simulator) -> None:
    lines = ran(free_pascal.run(PROGRAMS / "Sale.dpr", simulator.link))
    steps = step_results(lines)
    for step in ("CRSetTimeDate", "CRSetHeader", "CRGetHeader", "CRCreateInputCheck", "sale",
                 "CRGetNumOfShoppings", "CRGetTradeResults"):  # fmt: skip
        assert steps[step] == "0 Done.", step
    assert steps["short payment"] == "268 Not enough cash: paid by the customer, or held in the drawer."
    assert "header ООО Ромашка" in lines
    assert "tape count 4" in lines  # the cash-in, two sale lines and the check's total

    amounts = ["0.00"] * 18
    amounts[0] = amounts[1] = amounts[13] = "188.80"  # sales, of them in cash, net sales
    amounts[6] = "100.00"  # cash in
    assert "amounts " + " ".join(amounts) in lines
    assert "counters 1 2 1 0 0 0 0 0 0 0 0" in lines  # one check of two lines, one cash-in

    paper = simulator.paper()
    sale = printed_document(paper, "SALE")  # one: the short payment printed nothing
    cash_in = printed_document(paper, "CASH IN")
    for printed in ("ООО Ромашка", "2.000 x 49.90               =99.80", "1 x 89.00                   =89.00",
                    "TOTAL                         188.80", "CASH                          250.00",
                    "CHANGE                         61.20", "10.12.2026 09:30"):  # fmt: skip
        assert printed in sale, printed
    for printed in ("ООО Ромашка", "AMOUNT                        100.00", "10.12.2026 09:30"):
        assert printed in cash_in, printed


TAPE = [  # (kind, amount) of the cash-in, the two sale lines and the check's total
    (3, "100.00"), (0, "99.80"), (0, "89.00"), (6, "188.80"),
]  # fmt: skip
WALKS = [  # (the walk as the program names it, its user value, the entries it sees)
    ("all", 100, TAPE),
    ("2 to 3", 100, TAPE[1:3]),
    ("stopped", 2, TAPE[:2]),  # the callback returns 0 at its second entry
]


def test_the_tape_is_walked_through_a_pascal_callback(free_pascal, simulator) -> None:
    lines = ran(free_pascal.run(PROGRAMS / "TapeWalk.dpr", simulator.link))
    walks: Dict[str, List[str]] = {}
    entries: List[str] = []
    for line in lines:
        if line.startswith("entry "):
            entries.append(line)
        elif any(line.startswith(f"{name}: ") for name, _, _ in WALKS):
            name, result = line.split(": ", 1)
            assert result == "0 Done.", line
            walks[name], entries = entries, []
    for name, user, seen in WALKS:
        assert walks[name] == [
            f"entry user={user} kind={kind} amount={amount} cashier=1 section=1" for kind, amount in seen
        ], name


SAMPLE_RUNS = [  # (register on COM1, exit code, what the sample prints)
    (True, 0, "Sale of 1 x 10.00: Done."),
    (False, 1, "No register 1 answered on COM1."),
]


@pytest.mark.parametrize("register, exit_code, printed", SAMPLE_RUNS, ids=["register", "no register"])
def test_the_sample_sells_one_line(free_pascal, start_simulator, tmp_path, register, exit_code, printed) -> None:
    simulator = start_simulator() if register else None
    com1 = simulator.link if simulator else str(tmp_path / "no-such-port")
    result = free_pascal.run(SAMPLE, com1)
    assert (result.returncode, result.stdout.splitlines()) == (exit_code, [printed]), result.stderr
    if simulator:
        sale = printed_document(simulator.paper(), "SALE")
        assert "1 x 10.00                   =10.00" in sale and "TOTAL                          10.00" in sale


# ---- the Windows branch -----------------------------------------------------------------


def windows_rtl_sources() -> Optional[Path]:
    """Free Pascal's runtime library sources (Debian's fpc-source), from
    which the test builds the Win64 system unit for a cross-compile."""
    version = subprocess.run([str(FPC), "-iV"], capture_output=True, text=True, check=True).stdout.strip()
    rtl = Path("/usr/share/fpcsrc") / version / "rtl"
    return rtl if (rtl / "win64" / "system.pp").is_file() else None


def test_on_windows_every_function_is_imported_from_varnolo_dll(tmp_path, iface) -> None:
    """The unit compiled for 64-bit Windows (stdcall, Varnolo.dll, the system
    code page's AnsiString): its import library names each function once,
    exactly as the DLL exports it."""
    rtl = windows_rtl_sources()
    if rtl is None:
        pytest.skip("the Windows branch needs Free Pascal's RTL sources: apt-get install fpc-source")
    includes = [f"-Fi{rtl / folder}" for folder in ("win64", "inc", "x86_64", "win", "objpas")]
    for source, options in ((rtl / "win64" / "system.pp", ["-Us", "-Sg"]), (rtl / "objpas" / "objpas.pp", []),
                            (UNIT_FOLDER / "Varnolo.pas", ["-Sew"])):  # fmt: skip
        compiled = subprocess.run(
            [str(FPC), "-Twin64", "-n", *options, *includes, f"-Fu{tmp_path}", f"-FU{tmp_path}", str(source)],
            cwd=tmp_path, capture_output=True, text=True,
        )  # fmt: skip
        assert compiled.returncode == 0, f"fpc -Twin64 {source.name}:\n{compiled.stdout}"
    imports = (tmp_path / "libimpVarnolo.a").read_bytes()
    assert b"\0Varnolo.dll\0" in imports
    assert set(re.findall(rb"_\$dll\$([^$]+)\$", imports)) == {b"varnolo"}  # no other library
    imported = re.findall(rb"\0(CR\w+)\0", imports)
    assert sorted(imported) == sorted(f.name.encode() for f in iface.functions)
