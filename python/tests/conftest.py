"""Fixtures: the built library and a varnolo-sim on a pseudo-terminal.

The library, the simulator and the varnolo tool (which the package is
compared with) come from the CMake build (build/default, or
VARNOLO_BUILD_DIR); VARNOLO_LIBRARY, VARNOLO_SIM and VARNOLO_TOOL name other
files."""

from __future__ import annotations

import os
from pathlib import Path
from typing import Iterator

import pytest
from simulator import Simulator, simulators

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VARNOLO_BUILD_DIR", REPO / "build" / "default"))
LIBRARY = Path(os.environ.get("VARNOLO_LIBRARY", BUILD / "src" / "libvarnolo.so.1"))
SIMULATOR = Path(os.environ.get("VARNOLO_SIM", BUILD / "sim" / "varnolo-sim"))
TOOL = Path(os.environ.get("VARNOLO_TOOL", BUILD / "tools" / "varnolo"))

os.environ["VARNOLO_LIBRARY"] = str(LIBRARY)  # before the package loads it


def pytest_sessionstart(session: pytest.Session) -> None:
    for path, what in ((LIBRARY, "library"), (SIMULATOR, "simulator"), (TOOL, "varnolo tool")):
        if not path.is_file():
            raise pytest.UsageError(f"the {what} {path} is not built (cmake --build --preset default)")


@pytest.fixture
def start_simulator(tmp_path: Path) -> Iterator:
    """Starts simulators with extra arguments (faults, firmware); all stop at the end."""
    yield from simulators(SIMULATOR, tmp_path)


@pytest.fixture
def simulator(start_simulator) -> Simulator:
    return start_simulator()


@pytest.fixture
def register(simulator: Simulator) -> Iterator:
    import varnolo

    with varnolo.Register(simulator.link) as session:
        yield session
