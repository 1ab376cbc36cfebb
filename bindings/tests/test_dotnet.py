"""The C# binding under mono: the generated Varnolo.cs with the hand-written
Register.cs, compiled with mcs and run against libvarnolo.so through a dllmap.

- The layout the runtime marshals equals the C compiler's, every function is
  declared with the C argument bytes and is exported by the library, and the
  constants and result texts are the header's.
- The verdict decides the shared cases as every face does, on a virtual clock,
  and the rulebook's refusals and the library's code page come out as the
  Python package words and encodes them.
- Against the simulator: a working day through Register (the paper, the
  values read back), a failed sale's verdict, and the sample."""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any, Dict, List, Optional, Sequence

import pytest

from bindings.generate import csharp
from conftest import LIBRARY, REPO

sys.path.insert(0, str(REPO / "python"))
from varnolo import rulebook as PY_RULES  # noqa: E402  the face the C# must match
from varnolo import verdict as PY_VERDICT  # noqa: E402

DOTNET = REPO / "bindings" / "dotnet"
PROGRAMS = REPO / "bindings" / "tests" / "dotnet"
VERDICT = json.loads((REPO / "tests" / "vectors" / "verdict.json").read_text(encoding="utf-8"))
RUN_TIMEOUT_S = 120  # a program that hangs on the line fails instead of stalling the run


class Dotnet:
    """Programs compiled with the binding into one folder, each with a dllmap
    that sends "Varnolo" to the built library."""

    def __init__(self, folder: Path, binding: str) -> None:
        self.folder = folder
        (folder / "Varnolo.cs").write_text(binding, encoding="utf-8")
        self.built: Dict[str, Path] = {}

    def build(self, name: str, *sources: Path) -> Path:
        if name in self.built:
            return self.built[name]
        program = self.folder / f"{name}.exe"
        # -doc: a doc comment that is not well-formed XML fails the build too
        command = ["mcs", "-nologo", "-warnaserror+", "-nowarn:1591", f"-doc:{program}.xml", f"-out:{program}",
                   str(self.folder / "Varnolo.cs"), str(DOTNET / "Register.cs"), *map(str, sources)]  # fmt: skip
        compiled = subprocess.run(command, capture_output=True, text=True)
        assert compiled.returncode == 0, compiled.stdout + compiled.stderr
        Path(f"{program}.config").write_text(
            f'<configuration><dllmap dll="Varnolo" target="{LIBRARY}" /></configuration>\n', encoding="utf-8"
        )
        self.built[name] = program
        return program

    def run(self, program: Path, *args: str, stdin: str = "", link: Optional[str] = None) -> subprocess.CompletedProcess:
        env = dict(os.environ)
        if link is not None:
            env["VARNOLO_COM1"] = link  # port selector 0
        return subprocess.run(["mono", str(program), *args], input=stdin, capture_output=True,
                              encoding="utf-8", env=env, timeout=RUN_TIMEOUT_S)  # fmt: skip

    def rows(self, program: Path, *args: str, stdin: str = "", link: Optional[str] = None) -> List[List[str]]:
        ran = self.run(program, *args, stdin=stdin, link=link)
        assert ran.returncode == 0, ran.stdout + ran.stderr
        return [line.split("\t") for line in ran.stdout.splitlines()]


MISSING = [tool for tool in ("mcs", "mono") if shutil.which(tool) is None]
pytestmark = pytest.mark.skipif(
    bool(MISSING), reason=f"{' and '.join(MISSING)} not installed (Debian: apt-get install mono-mcs mono-runtime)"
)


@pytest.fixture(scope="module")
def dotnet(iface, tmp_path_factory: pytest.TempPathFactory) -> Dotnet:
    return Dotnet(tmp_path_factory.mktemp("dotnet"), csharp.render(iface))


@pytest.fixture(scope="module")
def offline(dotnet: Dotnet) -> Path:
    return dotnet.build("Offline", PROGRAMS / "Offline.cs")


@pytest.fixture(scope="module")
def session(dotnet: Dotnet) -> Path:
    return dotnet.build("Session", PROGRAMS / "Session.cs")


# ---- the interface ------------------------------------------------------------------

STATUS_CODES = [1, 255]  # the register's own status bytes
UNKNOWN_CODES = [260, 270, -1]  # codes no table has


@pytest.fixture(scope="module")
def layout(dotnet: Dotnet, offline: Path, iface) -> Dict[str, Any]:
    codes = [str(code) for code in [r.code for r in iface.results] + STATUS_CODES + UNKNOWN_CODES]
    found: Dict[str, Any] = {"size": {}, "offset": {}, "function": {}, "constant": {}, "text": {}}
    for kind, name, value, *rest in dotnet.rows(offline, "layout", *codes):
        if kind == "function":
            found[kind].setdefault(name, []).append((int(value), rest[0]))
        elif kind == "text":
            found[kind][int(name)] = value
        else:
            found[kind][name] = int(value)
    return found


def test_every_record_is_marshalled_as_the_c_compiler_lays_it_out(layout, iface, c_layout) -> None:
    assert set(layout["size"]) == set(iface.records)
    for record in iface.records.values():
        assert layout["size"][record.name] == c_layout.size(record.name) == record.size, record.name
        offsets = {f"{record.name}.{f.name}": c_layout.offset(record.name, f.name) for f in record.fields}
        declared = {key: value for key, value in layout["offset"].items() if key.startswith(record.name + ".")}
        assert declared == offsets, record.name


def test_every_function_has_the_c_argument_bytes_and_the_library_exports_it(layout, iface, c_layout) -> None:
    assert set(layout["function"]) == {f.name for f in iface.functions}
    for function in iface.functions:
        for stack_bytes, exported in layout["function"][function.name]:  # every form of it
            assert f"{function.name}@{stack_bytes}" in c_layout.values, (function.name, stack_bytes)
            assert exported == "exported", function.name


def test_the_constants_and_the_result_texts_are_the_headers(layout, iface) -> None:
    constants = {name: value for group in iface.constants.values() for name, value in group.items()}
    assert layout["constant"] == constants
    expected = {r.code: r.text for r in iface.results}
    expected.update({code: iface.register_status_text for code in STATUS_CODES})
    expected.update({code: iface.unknown_text for code in UNKNOWN_CODES})
    assert layout["text"] == expected


# ---- the verdict on a virtual clock -------------------------------------------------


# More cases, decided by the Python face on the same virtual line: each pins a
# rule the shared cases leave open.
_ALTERNATING = [[0, 5], [259, 0]] * 12
MORE_VERDICTS = [
    ("a lost read between two equal counts starts the agreement over",
     [[0, 4], [0, 4], [259, 0], [0, 4], [0, 4]], 259, 9000),
    ("successes that are never two in a row give up at the deadline", [[0, 4], *_ALTERNATING], 259, 9000),
    ("the count grows while the register prints", [[0, 4], [0, 4], [0, 5], [0, 6], [0, 6]], 259, 9000),
    ("a quick refusal is judged by two reads", [[0, 7], [0, 7], [0, 7]], 51, 50),
]  # fmt: skip
MORE_TIMEOUT_MS = 9000


def _verdict_cases() -> List[Dict[str, Any]]:
    more = [{"name": name, "runTimeoutMs": MORE_TIMEOUT_MS, "run": {"result": result, "ms": ms}, "reads": reads}
            for name, reads, result, ms in MORE_VERDICTS]  # fmt: skip
    return VERDICT["cases"] + more


def _verdict_input() -> str:
    lines = [f"{VERDICT['readMs']}\t{VERDICT['document']}"]
    for case in _verdict_cases():
        reads = ",".join(f"{code}:{count}" for code, count in case["reads"])
        lines.append(f"{case['name']}\t{case['runTimeoutMs']}\t{case['run']['result']}\t{case['run']['ms']}\t{reads}")
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def verdicts(dotnet: Dotnet, offline: Path) -> Dict[str, List[str]]:
    return {row[0]: row[1:] for row in dotnet.rows(offline, "verdicts", stdin=_verdict_input())}


def _text(value: Any) -> str:
    return "null" if value is None else str(value).lower() if isinstance(value, bool) else str(value)


@pytest.mark.parametrize("case", VERDICT["cases"], ids=[c["name"] for c in VERDICT["cases"]])
def test_the_verdict_decides_the_shared_cases_as_every_face_does(verdicts, iface, case) -> None:
    sent, registered, result, before, after, reads_left, runs, now_ms, sentence = verdicts[case["name"]]
    expect = case["expect"]
    assert (sent, registered) == (_text(expect["sent"]), _text(expect["registered"]))
    assert int(runs) == int(expect["sent"])  # the document went out once, or not at all
    assert int(result) == expect.get("result", case["run"]["result"])
    assert (before, after) == (_text(expect["tapeCountBefore"]), _text(expect["tapeCountAfter"]))
    assert sentence == expect["verdict"]
    if expect["readsLeft"] is not None:
        assert int(reads_left) == expect["readsLeft"]
    timing = iface.rulebook["verdict"]  # never past the print timeout, the quiet window and one more read
    bound = max(case["runTimeoutMs"], case["run"]["ms"]) + timing["quietWindowMs"] + 2 * timing["countReadTimeoutMs"]
    assert int(now_ms) <= bound


def _python_verdict(case: Dict[str, Any]) -> List[str]:
    """The Python face's outcome of a case, in the C# program's columns."""
    timeout_ms, read_ms = PY_RULES.RULES.count_read_timeout_ms, VERDICT["readMs"]
    reads = [tuple(read) for read in case["reads"]]
    clock = {"ms": 0, "runs": 0}

    def read() -> Any:
        code, count = reads.pop(0)
        clock["ms"] += timeout_ms if code == PY_RULES.result("CR_ERR_NO_REPLY") else read_ms
        return code, count

    def run() -> int:
        clock["runs"] += 1
        clock["ms"] += case["run"]["ms"]
        return int(case["run"]["result"])

    def pause(seconds: float) -> None:
        clock["ms"] += round(seconds * 1000)

    outcome = PY_VERDICT.run_document(read, run, case["runTimeoutMs"], lambda: clock["ms"] / 1000.0, pause)
    title = PY_RULES.document(VERDICT["document"]).title
    return [_text(outcome.sent), _text(outcome.registered), str(outcome.result), _text(outcome.tape_count_before),
            _text(outcome.tape_count_after), str(len(reads)), str(clock["runs"]), str(clock["ms"]),
            PY_VERDICT.sentence(title, outcome)]  # fmt: skip


@pytest.mark.parametrize("name, reads, result, ms", MORE_VERDICTS, ids=[c[0] for c in MORE_VERDICTS])
def test_the_verdict_decides_as_the_python_face_does(verdicts, name, reads, result, ms) -> None:
    case = next(c for c in _verdict_cases() if c["name"] == name)
    assert verdicts[name] == _python_verdict(case)


# ---- refusals and texts, as the Python package has them ----------------------------

NUMBERS = [  # (document kind, field, when, value)
    ("receipt", "price", "", 10.999),
    ("receipt", "price", "", 49.9),
    ("receipt", "price", "", 100000.0),
    ("receipt", "price", "", -0.01),
    ("receipt", "price", "", 0.1 + 0.2),
    ("receipt", "price", "", float("nan")),
    ("receipt", "price", "", float("-inf")),
    ("receipt", "quantity", "", 65.5355),
    ("receipt", "quantity", "pieces", 2.5),
    ("receipt", "section", "", 17.0),
    ("receipt", "section", "", 1.5),
    ("receipt", "paid", "", 1e20),
    ("receipt", "paid", "", 1234567890123456.0),
    ("receipt", "paid", "", 12345678901234567890.0),
    ("receipt", "paid", "", 1e-7),
    ("cash-in", "amount", "", 99999.995),
    ("cash-out", "amount", "", 0.0),
    ("goods-sale", "quantity", "pieces", 0.0),
]  # fmt: skip

TEXTS = [  # (document kind, field, value)
    ("receipt", "name", "Хлеб ржаной"),
    ("receipt", "name", "Хлеб ржаной 500 г"),  # 17 bytes
    ("receipt", "name", "Price in €"),  # in Windows-1251, not in the register's page
    ("receipt", "name", "ООО «Ромашка»"),
    ("receipt", "name", "日 本"),  # the first character without a form is named
    ("receipt", "name", "a\0b"),
    ("receipt", "barcode", "4607012345675"),
    ("receipt", "barcode", "460701234567"),
    ("receipt", "barcode", "46070123456x5"),
    ("receipt", "barcode", ""),
    ("decorated", "text", "Подарочная карта №5"),
]  # fmt: skip

SUMS = [  # (quantity, price, raise, discount): a sale line's sum
    (1.0, 99999.99, 0.0, 0.0),
    (2.0, 50000.0, 0.0, 0.0),
    (1.0, 90000.0, 20.0, 0.0),
    (1.0, 90000.0, 20.0, 10.0),
]  # fmt: skip


def _python_faults() -> List[str]:
    rules = PY_RULES.RULES
    faults = [PY_RULES.check_number(rules.document(k).number(f, w), v) for k, f, w, v in NUMBERS]
    faults += [PY_RULES.check_text(rules.document(k).text(f), v) for k, f, v in TEXTS]
    faults += [PY_RULES.check_line_sum(*s) for s in SUMS]
    return [fault or "-" for fault in faults]


def _refusal_input() -> str:
    lines = [f"number\t{k}\t{f}\t{w}\t{v!r}" for k, f, w, v in NUMBERS]
    lines += [f"text\t{k}\t{f}\t{v}" for k, f, v in TEXTS]
    lines += ["sum\t" + "\t".join(map(repr, s)) for s in SUMS]
    return "\n".join(lines) + "\n"


def test_arguments_are_refused_in_the_words_of_every_face(dotnet: Dotnet, offline: Path) -> None:
    said = [row[0] for row in dotnet.rows(offline, "refusals", stdin=_refusal_input())]
    cases = [f"{c[1]}={c[-1]!r}" for c in NUMBERS] + [f"{c[1]}={c[2]!r}" for c in TEXTS] + [repr(s) for s in SUMS]
    assert list(zip(cases, said)) == list(zip(cases, _python_faults()))
    assert "-" in said and len(set(said)) > len(cases) // 2  # both kinds of answer, not one for all


LIBRARY_TEXTS = ["Молоко 1л", "Ёлка", "НДС 20%", "№ 5 — «x»", "Price in €", "日 本", "naïve"]


def test_texts_go_to_the_library_in_its_code_page(dotnet: Dotnet, offline: Path) -> None:
    """Outside Windows the library takes Windows-1251 (as the DLL on a Russian
    Windows); a character the register cannot print is named."""
    encoding = PY_RULES.RULES.code_pages["library"]
    rows = dotnet.rows(offline, "texts", stdin="\n".join(LIBRARY_TEXTS) + "\n")
    for text, (hexed, unprintable, back) in zip(LIBRARY_TEXTS, rows):
        library_bytes = text.encode(encoding, errors="replace")  # '?' for a character it lacks
        assert bytes.fromhex(hexed) == library_bytes, text
        assert unprintable == (PY_RULES.unprintable(text) or "-"), text
        assert back == library_bytes.decode(encoding), text
    assert len(rows) == len(LIBRARY_TEXTS)


# ---- against the simulator ----------------------------------------------------------


def _values(rows: Sequence[List[str]]) -> Dict[str, List[str]]:
    return {row[0]: row[1:] for row in rows}


def test_a_working_day_through_register(dotnet: Dotnet, session: Path, simulator) -> None:
    day = _values(dotnet.rows(session, "day", link=simulator.link))
    assert day["configuration"] == ["false", "true", "true", "true", "4"]
    assert day["clock"] == ["2026-12-10 09:30"]
    # Cyrillic there and back through the library's code page
    assert day["tax 1"] == ["20", "НДС 20%"]
    assert day["header"] == ["ООО Ромашка"]
    assert day["section 2"] == ["Бакалея"]
    assert day["goods 7"] == ["12.5", "Молоко 1л", "2", "4600000000000", "1"]
    assert day["goods 7 cleared"] == ["true"]  # the NULL entry empties the slot
    assert day["refused header"] == ['header "Price in €" holds "€", which the register cannot print']
    assert day["refused line"] == ["line 1: price 10.999 has more than 2 decimals (allowed: 0 to 99999.99, at most 2 decimals)"]
    # sales, cash sales, tax, cash in, checks, check lines
    assert day["totals"] == ["208.76", "208.76", "19.96", "100", "1", "2"]
    assert day["section 2 sales"] == ["119.76"]
    assert day["tape count"] == ["4"]
    assert day["tape amounts"] == ["100.00 119.76 89.00 208.76"]
    assert day["state"] == ["true", "true", "true"]  # drawer, printing allowed; locked by the session
    assert (day["shift open"], day["shift open after closing"]) == (["1"], ["0"])

    paper = simulator.paper()
    assert simulator.receipts("SALE") == 1 and "10.999" not in paper  # the refused line never went out
    sale = paper[paper.index("SALE") : paper.index("X REPORT")]
    for printed in ("Бакалея", "2.000 x 49.90", "НДС 20%", "Хлеб ржаной", "1 x 89.00"):
        assert printed in sale, printed
    for line in (r"TOTAL\s+208\.76", r"CASH\s+250\.00", r"CHANGE\s+41\.24"):
        assert re.search(line, sale), line
    x_report = paper[paper.index("X REPORT") :]
    assert re.search(r"sales\s+208\.76", x_report) and re.search(r"cash in\s+100\.00", x_report)
    assert x_report.count("X REPORT") == 2 and "SECTIONS REPORT" in x_report  # kind 0 prints the X report
    assert "SHIFT CLOSED" in x_report
    assert "ООО Ромашка" in paper[: paper.index("CASH IN")]  # the header heads the first document


FAILED_SALES = [  # (name, simulator fault, result, registered, sale checks printed)
    ("run refused", "status:0x33@0x0701+1", 0x33, "false", 0),
    ("closing reset refused after printing", "status:0x33@0x0701+2", 0x33, "true", 1),
    ("run answer lost", "drop@0x0701+1", 259, "true", 1),
    ("line hung up during the run's answer", "hangup@0x0701+1", 259, "null", 1),
]  # fmt: skip

SALE_VERDICTS = {  # what the verdict says of a sale check on a fresh tape
    "true": "sale check: the register DID register it although the call failed "
    "(the tape grew from 0 to 2 entries); do not repeat it",
    "false": "sale check: the register did not register it (the tape still has 0 entries)",
    "null": "sale check: whether the register registered it is UNKNOWN (no steady tape count came); "
    "check the tape before repeating it",
}


@pytest.mark.parametrize("name, fault, code, registered, printed", FAILED_SALES, ids=[c[0] for c in FAILED_SALES])
def test_a_failed_sale_tells_whether_it_was_registered(
    dotnet: Dotnet, session: Path, start_simulator, iface, name, fault, code, registered, printed
) -> None:
    # the first check of a day: its first routine is the document reset, the second the run
    simulator = start_simulator("--fault", fault)
    sale = _values(dotnet.rows(session, "verdict", link=simulator.link))
    text = next(r.text for r in iface.results if r.code == code) if code >= 256 else iface.register_status_text
    assert sale["failed"] == ["true"]
    assert sale["code"] == [str(code), "CRCreateCheck", text]
    assert sale["registered"] == [registered]
    assert sale["verdict"] == [SALE_VERDICTS[registered]]
    assert sale["message"] == [f"CRCreateCheck: {text} (result {code}); {SALE_VERDICTS[registered]}"]
    after = "null" if registered == "null" else str(2 * printed)  # a line and the check's total
    assert sale["tape counts"] == ["0", after]
    if registered == "null":  # the line is gone: the program stops there
        assert simulator.receipts("SALE") == printed
        return
    assert sale["tape count"] == [str(2 * printed)]
    assert sale["last amount"] == ["20.00"]  # the next sale went through
    assert simulator.receipts("SALE") == printed + 1


SAMPLE_RUNS = [  # (name, simulator arguments (None: no register), exit code, what it prints, sale checks printed)
    ("printed", [], 0, ["sale check: printed"], 1),
    ("refused", ["--fault", "status:0x33@0x0701+1"], 1,
     ["CRCreateCheck failed: The register refused the request with its own status code. (result 51)",
      SALE_VERDICTS["false"]], 0),
    ("no register", None, 1,
     ["CRInitInterface: no register number 1 answered on COM1 (is it connected, switched on and on the right port?)"],
     0),
]  # fmt: skip


@pytest.mark.parametrize("name, args, exit_code, says, printed", SAMPLE_RUNS, ids=[r[0] for r in SAMPLE_RUNS])
def test_the_sample_sells_one_line(
    dotnet: Dotnet, start_simulator, tmp_path: Path, name, args, exit_code, says, printed
) -> None:
    sample = dotnet.build("SellOne", DOTNET / "samples" / "SellOne.cs")
    simulator = start_simulator(*args) if args is not None else None
    ran = dotnet.run(sample, link=simulator.link if simulator else str(tmp_path / "no-such-port"))
    assert (ran.returncode, ran.stdout.splitlines()) == (exit_code, says), ran.stderr
    if simulator is None:
        return
    assert simulator.receipts("SALE") == printed
    if printed:
        assert re.search(r"TOTAL\s+10\.00", simulator.paper()) and re.search(r"CHANGE\s+10\.00", simulator.paper())
