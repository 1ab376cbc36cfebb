"""varnolo-sim as a child process on a pseudo-terminal, for the tests of the
Python package and of the bindings."""

from __future__ import annotations

import os
import re
import signal
import subprocess
import time
from pathlib import Path
from typing import Callable, Iterator, List, Optional


class Simulator:
    """varnolo-sim --pty --link DIR/tty with a paper log and a packet trace."""

    def __init__(self, simulator: Path, folder: Path, args: List[str]) -> None:
        self.folder = folder
        self.link = str(folder / "tty")
        self.paper_file = folder / "paper.txt"
        self.trace_file = folder / "trace.txt"
        command = [str(simulator), "--pty", "--link", self.link, "--paper", str(self.paper_file),
                   "--trace", str(self.trace_file), *args]  # fmt: skip
        self.process = subprocess.Popen(
            command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE
        )
        for _ in range(500):
            if os.path.lexists(self.link):
                return
            if self.process.poll() is not None:
                raise RuntimeError(f"varnolo-sim exited at start: {self.process.stderr.read()!r}")  # type: ignore[union-attr]
            time.sleep(0.01)
        raise RuntimeError("varnolo-sim did not come up")

    def paper(self) -> str:
        return self.paper_file.read_text(encoding="utf-8") if self.paper_file.exists() else ""

    def receipts(self, title: str) -> int:
        """How many documents with this title line the paper log holds."""
        return len(re.findall(r"^" + re.escape(title) + r"\b", self.paper(), flags=re.M))

    def trace(self) -> List[str]:
        """The simulator's trace lines without their leading millisecond stamps."""
        if not self.trace_file.exists():
            return []
        return [re.sub(r"^\s*\d+ ", "", line) for line in self.trace_file.read_text(encoding="utf-8").splitlines()]

    def exchanges(self) -> List[str]:
        """The trace without the end-of-call notices: the library sends one
        after a call has returned, so it may reach the trace a moment later."""
        return [line for line in self.trace() if not line.startswith("-> 2900 end of call")]

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)


def simulators(program: Path, folder: Path) -> Iterator[Callable[..., Simulator]]:
    """A starter of simulators in subfolders of `folder` (with extra
    arguments and an optional folder name), for a fixture to yield; every
    one started is stopped when the fixture ends."""
    started: List[Simulator] = []

    def start(*args: str, name: Optional[str] = None) -> Simulator:
        place = folder / (name or f"sim{len(started)}")
        place.mkdir()
        simulator = Simulator(program, place, list(args))
        started.append(simulator)
        return simulator

    yield start
    for simulator in started:
        simulator.stop()
