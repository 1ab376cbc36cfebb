"""A chain in miniature for the back office's tests and benchmark: registers
(varnolo-sim on a pseudo-terminal, each with its varnolo-service), one
PostgreSQL cluster of Debian's started in a folder of its own on a Unix socket,
and varnolo-collect run as the head office would run it.
"""

from __future__ import annotations

import http.client
import json
import os
import pwd
import shutil
import signal
import subprocess
import time
from pathlib import Path
from typing import Dict, List, Optional, Tuple

import psycopg2

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VARNOLO_BUILD_DIR", REPO / "build" / "default")).resolve()
SERVICE = BUILD / "service" / "varnolo-service"
SIM = BUILD / "sim" / "varnolo-sim"
TOOL = BUILD / "tools" / "varnolo"
COLLECT = BUILD / "collect" / "varnolo-collect"
PG_BIN = Path("/usr/lib/postgresql/15/bin")
TOKEN = "chain-supervisor-71c4e0d2a9"


def wait_for(condition, timeout: float = 30.0, what: str = "condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def stop_pid(pid: int, sig: int = signal.SIGTERM, timeout: float = 30.0) -> None:
    """Signals a process that is not our child and waits until it is gone."""
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)


class Postgres:
    """A PostgreSQL 15 cluster in `folder`, listening on a Unix socket only.

    PostgreSQL will not run as root: as root it runs as the `postgres` user
    the package made, otherwise as the user running the tests."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.data = folder / "data"
        self.socket = folder / "socket"
        self.log = folder / "postgres.log"
        self.as_user: List[str] = []
        self.folder.mkdir(parents=True, exist_ok=True)
        self.socket.mkdir(exist_ok=True)
        if os.geteuid() == 0:
            self.as_user = ["runuser", "-u", "postgres", "--"]
            user = pwd.getpwnam("postgres")
            for path in (self.folder, self.socket):
                os.chown(path, user.pw_uid, user.pw_gid)
            # The folders above must let the postgres user through.
            for parent in list(self.folder.parents)[:-1]:
                if str(parent).startswith("/tmp/") or parent == Path("/tmp"):
                    os.chmod(parent, os.stat(parent).st_mode | 0o011)
        subprocess.run([*self.as_user, str(PG_BIN / "initdb"), "-D", str(self.data), "-U",
                        "postgres", "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.pid: Optional[int] = None
        self.start()

    def start(self) -> None:
        subprocess.run([*self.as_user, str(PG_BIN / "pg_ctl"), "-D", str(self.data), "-l",
                        str(self.log), "-w", "-o",
                        f"-k {self.socket} -c listen_addresses='' -c max_connections=300",
                        "start"], check=True, stdout=subprocess.DEVNULL)
        self.pid = int((self.data / "postmaster.pid").read_text().split()[0])

    def stop(self) -> None:
        """A fast shutdown: the server ends every session and stops."""
        if self.pid is not None:
            stop_pid(self.pid, signal.SIGINT)
            self.pid = None

    def conninfo(self, database: str = "postgres") -> str:
        return f"host={self.socket} user=postgres dbname={database}"

    def create_database(self, name: str) -> str:
        c = psycopg2.connect(self.conninfo())
        try:
            c.autocommit = True
            with c.cursor() as cur:
                cur.execute(f'DROP DATABASE IF EXISTS "{name}"')
                cur.execute(f'CREATE DATABASE "{name}"')
        finally:
            c.close()
        return self.conninfo(name)

    def query(self, conninfo: str, sql: str, args: tuple = ()) -> List[tuple]:
        c = psycopg2.connect(conninfo)
        try:
            with c.cursor() as cur:
                cur.execute(sql, args)
                return cur.fetchall() if cur.description else []
        finally:
            c.close()


class Store:
    """One register: a simulator and, when started, its service."""

    def __init__(self, folder: Path, name: str):
        self.name = name
        self.folder = folder
        self.folder.mkdir(parents=True, exist_ok=True)
        self.link = folder / "register"
        self.paper = folder / "paper.txt"
        self.log = folder / "service.log"
        self.control = folder / "register.ctl"
        self.sim = subprocess.Popen(
            [str(SIM), "--pty", "--link", str(self.link), "--paper", str(self.paper),
             "--control", str(self.control)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
        wait_for(lambda: self.link.exists() and self.control.exists(),
                 what="the simulator's link")
        self.token_file = folder / "token"
        self.token_file.write_text(TOKEN + "\n")
        self.token_file.chmod(0o600)
        self.service: Optional[subprocess.Popen] = None
        self.port = 0

    def start(self) -> None:
        with open(self.log, "ab") as log:
            self.service = subprocess.Popen(
                [str(SERVICE), "--register-port", str(self.link), "--token-file",
                 str(self.token_file), "--journal", str(self.folder / "journal.sqlite"),
                 "--listen", f"127.0.0.1:{self.port}"],
                stdout=log, stderr=log, cwd=self.folder)
        before = len(self.events("session-open"))
        listening = wait_for(lambda: self.events("listening")[-1:] if
                             len(self.events("session-open")) > before else None,
                             what=f"{self.name}'s service")
        self.port = int(listening[0]["address"].rsplit(":", 1)[1])

    def stop_service(self) -> None:
        if self.service and self.service.poll() is None:
            self.service.send_signal(signal.SIGTERM)
            self.service.wait(timeout=30)
        self.service = None

    def close(self) -> None:
        if self.service and self.service.poll() is None:
            self.service.kill()
            self.service.wait()
        if self.sim.poll() is None:
            self.sim.kill()
            self.sim.wait()

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    def events(self, name: str) -> List[dict]:
        if not self.log.exists():
            return []
        found = []
        for line in self.log.read_text(errors="replace").splitlines():
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == name:
                found.append(event)
        return found

    def request(self, method: str, path: str, body=None, key: Optional[str] = None,
                token: str = TOKEN) -> Tuple[int, dict]:
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {"Content-Type": "application/json", "Authorization": "Bearer " + token}
        if key:
            headers["Idempotency-Key"] = key
        try:
            connection.request(method, path, body=None if body is None else json.dumps(body),
                               headers=headers)
            answer = connection.getresponse()
            return answer.status, json.loads(answer.read() or b"{}")
        finally:
            connection.close()

    def sell(self, key: str, *prices: float) -> dict:
        status, body = self.request("POST", "/v1/receipts",
                                    {"lines": [{"quantity": 1, "price": p} for p in prices]}, key)
        assert status == 200 and body["registered"] is True, body
        return body

    def journal(self) -> List[dict]:
        entries, after = [], 0
        while True:
            status, body = self.request("GET", f"/v1/journal?after={after}&limit=500")
            assert status == 200, body
            if not body["entries"]:
                return entries
            entries += body["entries"]
            after = body["entries"][-1]["seq"]

    def tape(self) -> Tuple[int, List[dict]]:
        """The current tape's name and its entries, read through the service."""
        entries: List[dict] = []
        first, name = 1, 0
        while True:
            status, body = self.request("GET", f"/v1/tape?from={first}")
            assert status == 200, body
            name = body["tape"]
            entries += body["entries"]
            if "next" not in body:
                return name, entries
            first = body["next"]

    def fill_tape(self, entries: int) -> None:
        """Has the simulated register's tape hold this many entries (filler
        sales, as if printed at the register itself)."""
        subprocess.run([str(SIM), "ctl", str(self.control), "tape", str(entries)], check=True,
                       stdout=subprocess.DEVNULL, timeout=30)

    def tool(self, *args: str) -> subprocess.CompletedProcess:
        """The varnolo tool on this register's port (with the service stopped)."""
        return subprocess.run([str(TOOL), "--port", str(self.link), *args], capture_output=True,
                              text=True, timeout=120)


def write_registers(path: Path, stores: List[Store], extra: str = "") -> Path:
    lines = [f"# the chain's registers\n"]
    lines += [f"{s.name} {s.url} {s.token_file}\n" for s in stores]
    path.write_text("".join(lines) + extra)
    return path


class Collector:
    """varnolo-collect as a process, its messages kept in a file."""

    def __init__(self, folder: Path, conninfo: str, registers: Path, name: str,
                 *extra: str):
        self.log = folder / f"collect-{name}.log"
        self.args = [str(COLLECT), "--database", conninfo, "--registers", str(registers),
                     "--name", name, "--interval", "200", *extra]
        self.process: Optional[subprocess.Popen] = None

    def start(self) -> "Collector":
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(self.args, stdout=log, stderr=log)
        return self

    def kill(self) -> None:
        assert self.process is not None
        self.process.kill()
        self.process.wait()

    def stop(self) -> int:
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else 0
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=60)

    def text(self) -> str:
        return self.log.read_text(errors="replace") if self.log.exists() else ""


def run_once(conninfo: str, registers: Path, *extra: str) -> subprocess.CompletedProcess:
    return subprocess.run([str(COLLECT), "--database", conninfo, "--registers", str(registers),
                           "--once", *extra], capture_output=True, text=True, timeout=300)
