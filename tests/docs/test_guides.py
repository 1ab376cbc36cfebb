"""The commands README.md and the guides in docs/ show, run as written.

Which blocks run:

- A fenced block marked `sh` is a list of commands, one a line (a line that
  ends with a backslash goes on to the next; `#` lines are comments).
- A fenced block marked `console` shows commands and what they print: a line
  that begins with `$ ` is a command, the lines after it are its output. Each
  output line shown must be in what the command printed (standard output and
  standard error together); `...` within a line stands for any text, and a
  line that is only `...` for lines left out.
- `<!-- not run: REASON -->` on the line before a block leaves it out: it
  builds the project, needs a real device or the network, or stands for the
  reader's own program. The reason is required.
- `<!-- file: NAME -->` on the line before a block writes the block's text to
  NAME in the working folder before any command of that Markdown file runs.

How they run: each Markdown file in a temporary folder of its own, its
commands in order, block after block, in one bash (so `export`, `$!` and
`kill %1` work as they do for a reader). The working folder stands for the
repository root: it links to every entry of the repository, and its
build/default to VARNOLO_BUILD_DIR (default build/default). Every `/tmp/` in
a command or a shown output stands for a tmp/ folder of its own, so the
simulator a guide starts is a fresh one in that folder. The build's programs
are on PATH; no VARNOLO_ variable of the caller is passed on. Each command
must exit 0 within COMMAND_TIMEOUT seconds. A command sent to the background
(`&`) that names `--link PATH` or `--control SOCKET` is waited for until that
path exists. At the end every process the file started is stopped, by the
process group of its shell.
"""

from __future__ import annotations

import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, Iterator, List, Optional, Tuple

import pytest

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VARNOLO_BUILD_DIR", REPO / "build" / "default")).resolve()
GUIDES = [REPO / "README.md"] + sorted((REPO / "docs").glob("*.md"))
COMMAND_TIMEOUT = 60.0
APPEAR_TIMEOUT = 10.0
STOP_TIMEOUT = 15.0

FENCE = re.compile(r"^```(\S*)\s*$")
NOT_RUN = re.compile(r"^<!--\s*not run:\s*(.*?)\s*-->$")
FILE = re.compile(r"^<!--\s*file:\s*(\S+)\s*-->$")
TMP = re.compile(r"(?<![\w.])/tmp/")
DONE = "__varnolo_docs_done__"


@dataclass
class Command:
    text: str
    line: int  # in its Markdown file
    shown: List[str] = field(default_factory=list)  # output lines the guide shows


@dataclass
class Guide:
    path: Path
    commands: List[Command]
    files: Dict[str, str]
    left_out: List[str]  # "line N: reason" of each block not run


Numbered = Tuple[int, str]  # a line's number and its text


def fenced_blocks(text: str) -> Iterator[Tuple[str, int, List[str], str]]:
    """(info, first line number of the body, body lines, the line before the fence)."""
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        end = i + 1
        while end < len(lines) and lines[end].rstrip() != "```":
            end += 1
        before = lines[i - 1].strip() if i > 0 else ""
        yield opening.group(1), i + 2, lines[i + 1 : end], before
        i = end + 1


def join_continued(lines: List[Numbered]) -> List[Numbered]:
    """Lines with their backslash continuations joined, keeping the newlines."""
    joined: List[Numbered] = []
    pending: Optional[Numbered] = None
    for number, text in lines:
        if pending is not None:
            pending = (pending[0], pending[1] + "\n" + text)
        else:
            pending = (number, text)
        if not text.endswith("\\"):
            joined.append(pending)
            pending = None
    if pending is not None:
        joined.append(pending)
    return joined


def read_guide(path: Path, text: Optional[str] = None) -> Guide:
    guide = Guide(path, [], {}, [])
    for info, first, body, before in fenced_blocks(text if text is not None else path.read_text("utf-8")):
        named = FILE.match(before)
        if named:
            guide.files[named.group(1)] = "\n".join(body) + "\n"
        if info not in ("sh", "console"):
            continue
        left_out = NOT_RUN.match(before)
        if left_out:
            assert left_out.group(1), f"{path.name}:{first - 1}: a block not run must say why"
            guide.left_out.append(f"line {first - 1}: {left_out.group(1)}")
            continue
        numbered = list(enumerate(body, start=first))
        if info == "sh":
            for number, command in join_continued(numbered):
                if command.strip() and not command.lstrip().startswith("#"):
                    guide.commands.append(Command(command, number))
            continue
        i = 0
        in_block = 0
        while i < len(numbered):
            number, line = numbered[i]
            if not line.startswith("$ "):
                assert in_block, f"{path.name}:{number}: output before any command of its block"
                guide.commands[-1].shown.append(line)
                i += 1
                continue
            in_block += 1
            parts = [line[2:]]
            while parts[-1].endswith("\\") and i + 1 < len(numbered):
                i += 1
                parts.append(numbered[i][1])
            guide.commands.append(Command("\n".join(parts), number))
            i += 1
    return guide


def missing_lines(shown: List[str], output: str) -> List[str]:
    missing = []
    for line in shown:
        line = line.strip()
        if not line or line == "...":
            continue
        pattern = ".*?".join(re.escape(piece) for piece in line.split("..."))
        if not re.search(pattern, output):
            missing.append(line)
    return missing


def working_folder(root: Path) -> Path:
    """A stand-in for the repository root, made of links, with build/default."""
    work = root / "repo"
    work.mkdir()
    for entry in REPO.iterdir():
        if entry.name != "build" and not entry.name.startswith("."):
            (work / entry.name).symlink_to(entry)
    (work / "build").mkdir()
    (work / "build" / "default").symlink_to(BUILD)
    (root / "tmp").mkdir()
    return work


def environment() -> Dict[str, str]:
    env = {k: v for k, v in os.environ.items() if not k.startswith("VARNOLO_") and k != "PYTHONPATH"}
    programs = [BUILD / "tools", BUILD / "sim", BUILD / "service"]
    env["PATH"] = os.pathsep.join([str(p) for p in programs] + [env.get("PATH", "/usr/bin:/bin")])
    env["PYTHONDONTWRITEBYTECODE"] = "1"  # the package is read through links into the tree
    return env


class Shell:
    """One bash in a process group of its own; commands in, exit statuses out."""

    def __init__(self, cwd: Path) -> None:
        self.process = subprocess.Popen(
            ["bash", "--noprofile", "--norc"], cwd=cwd, env=environment(), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
        )  # fmt: skip
        self.lines: "queue.Queue[Optional[str]]" = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self) -> None:
        assert self.process.stdout is not None
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def run(self, command: str, output: Path, timeout: float) -> Optional[int]:
        """The command's exit status, or None when it did not end in time."""
        assert self.process.stdin is not None
        self.process.stdin.write(f"{{ {command}\n}} </dev/null >{output} 2>&1\necho {DONE} $?\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                raise AssertionError("the shell ended")
            if line.startswith(DONE):
                return int(line.split()[1])

    def stop(self) -> None:
        """Ends the shell and every process it started, by its process group."""
        group = self.process.pid
        try:
            if self.process.stdin is not None:
                self.process.stdin.close()
        except BrokenPipeError:
            pass
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + STOP_TIMEOUT
            while time.monotonic() < deadline:
                self.process.poll()
                if not running_in_group(group):
                    break
                time.sleep(0.05)
            if not running_in_group(group):
                break
        self.process.wait(timeout=STOP_TIMEOUT)


def process_state(pid: int) -> Optional[Tuple[str, int]]:
    """(state, process group) of a process, None when it is gone."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return None
    fields = stat[stat.rindex(")") + 2 :].split()
    return fields[0], int(fields[2])


def running_in_group(group: int) -> bool:
    """Whether a process of the group still runs (zombies left to an init that does not reap
    them do not count)."""
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            state = process_state(int(entry.name))
            if state is not None and state[1] == group and state[0] != "Z":
                return True
    return False


def wait_for_paths(command: str, timeout: float) -> List[str]:
    """The --link and --control paths of a background command that did not appear."""
    paths = re.findall(r"--(?:link|control)\s+(\S+)", command)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not all(os.path.exists(p) for p in paths):
        time.sleep(0.02)
    return [p for p in paths if not os.path.exists(p)]


def run_guide(guide: Guide, timeout: float = COMMAND_TIMEOUT) -> List[str]:
    """Runs the guide's commands in order; the failures, each with its line and output."""
    root = Path(tempfile.mkdtemp(prefix="varnolo-docs-", dir="/tmp"))  # short: socket paths
    try:
        work = working_folder(root)
        tmp = f"{root}/tmp/"
        for name, text in guide.files.items():
            (work / TMP.sub(tmp, name)).write_text(text, encoding="utf-8")
        shell = Shell(work)
        failures: List[str] = []
        try:
            for n, command in enumerate(guide.commands):
                text = TMP.sub(tmp, command.text)
                output_file = root / f"output-{n}.txt"
                status = shell.run(text, output_file, timeout)
                output = output_file.read_text("utf-8", errors="replace") if output_file.exists() else ""
                where = f"{guide.path.name}:{command.line}: {command.text}"
                if status is None:
                    failures.append(f"{where}\n  did not end within {timeout:.0f} s\n{output}")
                    break  # the shell is still busy with it
                if status != 0:
                    failures.append(f"{where}\n  exit status {status}\n{output}")
                    continue
                missing = missing_lines([TMP.sub(tmp, line) for line in command.shown], output)
                if missing:
                    failures.append(f"{where}\n  the output lacks {missing}\n{output}")
                if text.rstrip().endswith("&"):
                    absent = wait_for_paths(text, APPEAR_TIMEOUT)
                    if absent:
                        failures.append(f"{where}\n  {absent} did not appear\n{output}")
        finally:
            shell.stop()
        return failures
    finally:
        shutil.rmtree(root, ignore_errors=True)


@pytest.fixture(scope="session", autouse=True)
def built() -> None:
    for program in ("tools/varnolo", "sim/varnolo-sim", "service/varnolo-service", "examples/sell_one"):
        if not (BUILD / program).is_file():
            pytest.fail(f"{BUILD / program} is not built (cmake --build --preset default)")


@pytest.mark.parametrize("path", GUIDES, ids=[p.relative_to(REPO).as_posix() for p in GUIDES])
def test_commands_run_as_written(path: Path) -> None:
    guide = read_guide(path)
    failures = run_guide(guide)
    assert not failures, "\n\n".join(failures)


def test_the_readme_and_the_guides_show_commands_that_run() -> None:
    counts = {p.relative_to(REPO).as_posix(): len(read_guide(p).commands) for p in GUIDES}
    for name in ("README.md", "docs/library.md", "docs/tool.md", "docs/python.md", "docs/service.md",
                 "docs/simulator.md", "docs/support.md", "docs/network.md"):  # fmt: skip
        assert counts.get(name, 0) > 0, f"{name} shows no command that runs: {counts}"


SAMPLE = """
<!-- file: /tmp/greeting.txt -->
```
hello there
```

```sh
export WORD=there
```

```console
$ grep "$WORD" /tmp/greeting.txt
hello ...
$ echo one; echo two >&2
two
one
```

<!-- not run: a sample of a block left out -->
```sh
false
```
"""


def test_the_runner_runs_shows_and_leaves_out_as_marked() -> None:
    guide = read_guide(Path("sample.md"), SAMPLE)
    assert [c.text for c in guide.commands] == ["export WORD=there", 'grep "$WORD" /tmp/greeting.txt',
                                               "echo one; echo two >&2"]  # fmt: skip
    assert guide.left_out == ["line 20: a sample of a block left out"]
    assert run_guide(guide) == []


def test_the_runner_catches_a_failing_command_and_a_wrong_output() -> None:
    text = "```console\n$ echo printed\nnot printed\n$ false\n$ echo after\n```\n"
    failures = run_guide(read_guide(Path("wrong.md"), text))
    assert len(failures) == 2, failures
    assert "wrong.md:2: echo printed" in failures[0] and "lacks ['not printed']" in failures[0]
    assert "wrong.md:4: false" in failures[1] and "exit status 1" in failures[1]


def test_the_runner_stops_what_a_guide_left_running(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("DOCS_TEST_PID_FILE", str(tmp_path / "pid"))
    text = '```sh\nsleep 300 &\necho $! > "$DOCS_TEST_PID_FILE"\n```\n'
    assert run_guide(read_guide(Path("background.md"), text)) == []
    state = process_state(int((tmp_path / "pid").read_text()))
    assert state is None or state[0] == "Z", state
