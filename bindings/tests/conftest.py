"""Fixtures for the bindings' tests: the interface description, the layout
the C compiler gives varnolo.h, the built library and varnolo-sim.

The library and the simulator come from the CMake build (build/default, or
VARNOLO_BUILD_DIR)."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path
from typing import Dict, Iterator, List

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO))
sys.path.insert(0, str(REPO / "python" / "tests"))

from bindings.generate import cprobe, interface  # noqa: E402
from simulator import Simulator, simulators  # noqa: E402

BUILD = Path(os.environ.get("VARNOLO_BUILD_DIR", REPO / "build" / "default"))
LIBRARY = BUILD / "src" / "libvarnolo.so.1"
SIMULATOR = BUILD / "sim" / "varnolo-sim"


def pytest_sessionstart(session: pytest.Session) -> None:
    for path, what in ((LIBRARY, "library"), (SIMULATOR, "simulator")):
        if not path.is_file():
            raise pytest.UsageError(f"the {what} {path} is not built (cmake --build --preset default)")


@pytest.fixture(scope="session")
def iface() -> interface.Interface:
    return interface.load()


class Layout:
    """Sizes and offsets as the C compiler lays out varnolo.h's records, and
    each function's 32-bit argument bytes."""

    def __init__(self, lines: List[str]) -> None:
        self.values: Dict[str, int] = {}
        for line in lines:
            key, value = line.split()
            self.values[key] = int(value)

    def size(self, record: str) -> int:
        return self.values[record]

    def offset(self, record: str, field: str) -> int:
        return self.values[f"{record}.{field}"]


@pytest.fixture(scope="session")
def c_layout(iface: interface.Interface, tmp_path_factory: pytest.TempPathFactory) -> Layout:
    """The C probe, compiled against include/varnolo.h with every warning an
    error, linked with the built library, and run."""
    folder = tmp_path_factory.mktemp("cprobe")
    source = folder / "probe.c"
    source.write_text(cprobe.render(iface), encoding="utf-8")
    program = folder / "probe"
    compiled = subprocess.run(
        ["cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-pedantic", f"-I{REPO / 'include'}",
         str(source), str(LIBRARY), f"-Wl,-rpath,{LIBRARY.parent}", "-o", str(program)],  # fmt: skip
        capture_output=True, text=True,
    )
    assert compiled.returncode == 0, compiled.stderr
    ran = subprocess.run([str(program)], capture_output=True, text=True, check=True)
    return Layout(ran.stdout.splitlines())


@pytest.fixture
def start_simulator(tmp_path: Path) -> Iterator:
    """Starts simulators with extra arguments; all stop at the end."""
    yield from simulators(SIMULATOR, tmp_path)


@pytest.fixture
def simulator(start_simulator) -> Simulator:
    return start_simulator()
