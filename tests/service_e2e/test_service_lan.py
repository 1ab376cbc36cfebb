"""varnolo-service as a shop's LAN sees it, run as a process against a
varnolo-sim of its own: HTTPS with the test's own certificate, the metrics
read by Prometheus's own parser, the log read line by line as JSON, the
readiness and watchdog messages systemd would get, and both unit files
checked by systemd-analyze.
"""

from __future__ import annotations

import http.client
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Dict, Iterator, List, Optional, Tuple

import pytest
from prometheus_client.parser import text_string_to_metric_families

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VARNOLO_BUILD_DIR", REPO / "build" / "default")).resolve()
SERVICE = BUILD / "service" / "varnolo-service"
SIM = BUILD / "sim" / "varnolo-sim"
SUPERVISOR = "lan-supervisor-5c1f0a9e77"
CASHIER = "lan-cashier-0d3b6e2a41"


def wait_for(condition, timeout: float = 20.0, what: str = "condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def write_secret(path: Path, text: str, mode: int = 0o600) -> Path:
    path.write_text(text + "\n")
    path.chmod(mode)
    return path


class Store:
    """A simulated register and, once started, the service in front of it."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.link = folder / "register"
        self.paper = folder / "paper.txt"
        self.log = folder / "service.log"
        self.sim = subprocess.Popen(
            [str(SIM), "--pty", "--link", str(self.link), "--paper", str(self.paper)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
        wait_for(self.link.exists, what="the simulator's link")
        self.tokens = write_secret(folder / "token", SUPERVISOR)
        self.cashier_tokens = write_secret(folder / "cashier-token", CASHIER)
        self.service: Optional[subprocess.Popen] = None
        self.port = 0

    def start(self, *extra: str, env: Optional[Dict[str, str]] = None,
              wait: bool = True) -> subprocess.Popen:
        args = [str(SERVICE), "--register-port", str(self.link), "--token-file", str(self.tokens),
                "--cashier-token-file", str(self.cashier_tokens),
                "--journal", str(self.folder / "journal.sqlite"), "--listen", "127.0.0.1:0", *extra]
        with open(self.log, "ab") as log:
            self.service = subprocess.Popen(args, stdout=log, stderr=log, cwd=self.folder,
                                            env={**os.environ, **(env or {})})
        if wait:
            listening = wait_for(lambda: self.event("listening"), what="the service to listen")
            self.port = int(listening["address"].rsplit(":", 1)[1])
            wait_for(lambda: self.event("session-open"), what="the register's session")
        return self.service

    def lines(self) -> List[str]:
        return self.log.read_text(errors="replace").splitlines() if self.log.exists() else []

    def events(self, name: Optional[str] = None) -> List[dict]:
        parsed = [json.loads(line) for line in self.lines()]
        return [e for e in parsed if name is None or e["event"] == name]

    def event(self, name: str) -> Optional[dict]:
        found = self.events(name)
        return found[0] if found else None

    def request(self, method: str, path: str, body=None, key: Optional[str] = None,
                token: Optional[str] = SUPERVISOR,
                context: Optional[ssl.SSLContext] = None,
                source: Optional[str] = None) -> Tuple[int, bytes]:
        if context is None:
            connection = http.client.HTTPConnection(
                "127.0.0.1", self.port, timeout=30,
                source_address=(source, 0) if source else None)
        else:
            connection = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=30,
                                                     context=context)
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = "Bearer " + token
        if key:
            headers["Idempotency-Key"] = key
        data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
        try:
            connection.request(method, path, body=data, headers=headers)
            answer = connection.getresponse()
            return answer.status, answer.read()
        finally:
            connection.close()

    def stop(self) -> Optional[int]:
        status = None
        if self.service and self.service.poll() is None:
            self.service.send_signal(signal.SIGTERM)
            status = self.service.wait(timeout=30)
        if self.sim.poll() is None:
            self.sim.kill()
            self.sim.wait()
        return status


@pytest.fixture
def store() -> Iterator[Store]:
    folder = Path(tempfile.mkdtemp(prefix="varnolo-lan-"))
    s = Store(folder)
    try:
        yield s
    finally:
        if s.service and s.service.poll() is None:
            s.service.kill()
            s.service.wait()
        s.stop()
        shutil.rmtree(folder, ignore_errors=True)


def receipt(price: float) -> dict:
    return {"lines": [{"quantity": 1, "price": price}]}


def make_certificate(folder: Path) -> Tuple[Path, Path]:
    """A self-signed certificate for 127.0.0.1, as docs/service.md shows."""
    cert, key = folder / "service.crt", folder / "service.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return cert, key


def test_with_a_certificate_the_service_speaks_https_only(store: Store):
    cert, key = make_certificate(store.folder)
    store.start("--tls-cert", str(cert), "--tls-key", str(key))
    assert store.event("listening")["scheme"] == "https"
    trusted = ssl.create_default_context(cafile=str(cert))
    status, body = store.request("POST", "/v1/receipts", receipt(17.25), "tls-1", context=trusted)
    assert status == 200, body
    assert json.loads(body)["registered"] is True
    assert "17.25" in store.paper.read_text()
    # A client that does not trust the certificate gets nothing.
    with pytest.raises(ssl.SSLError):
        store.request("GET", "/v1/status", context=ssl.create_default_context())
    # Plain HTTP on the same port is no way in.
    with pytest.raises((http.client.HTTPException, ConnectionError, OSError)):
        store.request("POST", "/v1/receipts", receipt(18.5), "plain-1")
    assert "18.50" not in store.paper.read_text()


def test_a_certificate_that_cannot_be_used_stops_the_start(store: Store):
    cert, key = make_certificate(store.folder)
    (store.folder / "other").mkdir()
    _, other_key = make_certificate(store.folder / "other")
    write_secret(store.folder / "broken.key", "not a key")
    for args in (["--tls-cert", str(cert), "--tls-key", str(store.folder / "broken.key")],
                 ["--tls-cert", str(store.folder / "missing.crt"), "--tls-key", str(key)],
                 ["--tls-cert", str(cert), "--tls-key", str(other_key)]):
        service = store.start(*args, wait=False)
        assert service.wait(timeout=20) == 2, args
        refused = store.events("start-refused")[-1]
        assert "cannot be" in refused["message"] and "certificate" in refused["message"], refused
    assert store.event("listening") is None


def test_token_files_others_may_read_are_refused(store: Store):
    store.tokens.chmod(0o644)
    service = store.start(wait=False)
    assert service.wait(timeout=20) == 2
    refused = store.event("start-refused")
    assert refused["level"] == "error"
    assert "chmod 600" in refused["message"] and str(store.tokens) in refused["message"]
    assert SUPERVISOR not in store.log.read_text()


def metric_samples(text: str) -> Dict[Tuple[str, Tuple[Tuple[str, str], ...]], float]:
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return samples


def test_metrics_count_documents_by_kind_and_outcome_without_a_token(store: Store):
    store.start()
    assert store.request("POST", "/v1/receipts", receipt(3.5), "m-1", token=CASHIER)[0] == 200
    # No cash in the drawer: the register refuses.
    assert store.request("POST", "/v1/cash-out", {"amount": 10}, "m-2")[0] == 409
    # A replay is no new document.
    assert store.request("POST", "/v1/receipts", receipt(3.5), "m-1")[0] == 200
    status, body = store.request("GET", "/metrics", token=None)
    assert status == 200
    text = body.decode()
    samples = metric_samples(text)
    documents = "varnolo_documents_total"
    assert samples[(documents, (("kind", "receipt"), ("outcome", "printed")))] == 1
    assert samples[(documents, (("kind", "cash-out"), ("outcome", "refused")))] == 1
    assert samples[(documents, (("kind", "shift-close"), ("outcome", "unknown")))] == 0
    assert samples[("varnolo_line_state", (("state", "online"),))] == 1
    assert samples[("varnolo_line_state", (("state", "reconnecting"),))] == 0
    assert samples[("varnolo_line_reconnections_total", ())] == 0
    assert samples[("varnolo_queue_depth", ())] == 0
    assert samples[("varnolo_journal_write_failures_total", ())] == 0
    assert samples[("varnolo_documents_settled_total", (("outcome", "printed"),))] == 0
    # Every request before this one was timed; the buckets only grow.
    count = samples[("varnolo_request_duration_seconds_count", ())]
    assert count >= 3
    buckets = sorted((float(dict(labels)["le"]), value) for (name, labels), value in samples.items()
                     if name == "varnolo_request_duration_seconds_bucket")
    assert [v for _, v in buckets] == sorted(v for _, v in buckets)
    assert buckets[-1] == (float("inf"), count)
    assert "m-1" not in text and SUPERVISOR not in text


def test_every_log_line_is_json_and_says_what_happened_without_secrets(store: Store):
    store.start()
    assert store.request("POST", "/v1/receipts", receipt(4.75), "log-1", token=CASHIER)[0] == 200
    assert store.request("POST", "/v1/receipts", b"{not json", "log-2")[0] == 400
    assert store.request("POST", "/v1/shift/close", None, "log-3", token=CASHIER)[0] == 403
    # A path that is not UTF-8, sent as raw bytes.
    with socket.create_connection(("127.0.0.1", store.port), timeout=10) as raw:
        raw.sendall(b"GET /v1/\xff\xfe%0a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        assert raw.recv(64).startswith(b"HTTP/1.1 401")
    assert store.stop() == 0
    events = store.events()  # every line parses
    for e in events:
        assert set(e) >= {"ts", "level", "event"}, e
        assert e["level"] in ("info", "warning", "error")
    requests = [e for e in events if e["event"] == "request"]
    sale = [e for e in requests if e["path"] == "/v1/receipts" and e["status"] == 200]
    assert len(sale) == 1 and isinstance(sale[0]["ms"], int) and sale[0]["method"] == "POST"
    bad_json = [e for e in requests if e["status"] == 400 and e["path"] == "/v1/receipts"]
    assert len(bad_json) == 1, "a refusal is logged once"
    assert bad_json[0]["level"] == "warning" and "JSON" in bad_json[0]["error"]
    forbidden = [e for e in requests if e["status"] == 403]
    assert len(forbidden) == 1 and "supervisor" in forbidden[0]["error"]
    documents = store.events("document")
    assert [(d["key"], d["kind"], d["result"], d["registered"]) for d in documents] == [
        ("log-1", "receipt", 0, True)]
    text = store.log.read_text()
    assert SUPERVISOR not in text and CASHIER not in text and "Bearer" not in text
    assert [e["event"] for e in events][-2:] == ["stopping", "stopped"]


def test_systemd_hears_ready_after_the_session_then_the_watchdog_then_stopping(store: Store):
    address = str(store.folder / "notify")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    listener.bind(address)
    listener.settimeout(20)
    try:
        store.start(env={"NOTIFY_SOCKET": address, "WATCHDOG_USEC": "200000"})
        messages: List[str] = []
        while not any("READY=1" in m for m in messages):
            messages.append(listener.recv(4096).decode())
        # The session was open before systemd heard it was ready.
        assert store.event("session-open") is not None
        assert any(m.startswith("STATUS=waiting for register 1") for m in messages), messages
        assert listener.recv(4096).decode() == "WATCHDOG=1"
        store.service.send_signal(signal.SIGTERM)
        while "STOPPING=1" not in messages:
            messages.append(listener.recv(4096).decode())
        assert store.service.wait(timeout=30) == 0
    finally:
        listener.close()


def held_connections(port: int, peer: str) -> int:
    """Established connections to the service's port from `peer`, as ss sees them."""
    listing = subprocess.run(["ss", "-Htn", "state", "established", f"sport = :{port}"],
                             capture_output=True, text=True).stdout
    return sum(1 for line in listing.splitlines() if f"{peer}:" in line.split()[-1])


def test_slow_clients_hold_sockets_not_the_register(store: Store):
    slowhttptest = shutil.which("slowhttptest")
    if slowhttptest is None:
        pytest.skip("slowhttptest is not installed")
    store.start()
    # 1000 connections from 127.0.0.1 that send a header line every 2 s and
    # never finish; the tills are at 127.0.0.2.
    attack = subprocess.Popen(
        [slowhttptest, "-H", "-c", "1000", "-r", "500", "-i", "2", "-l", "60", "-x", "8",
         "-p", "10", "-u", f"http://127.0.0.1:{store.port}/v1/status"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=store.folder)
    try:
        # The attacker gets no more than its share of connections.
        wait_for(lambda: held_connections(store.port, "127.0.0.1") >= 64, timeout=30,
                 what="the slow connections")
        time.sleep(2)  # the rest of the 1000 have come and been turned away
        # A connection the attacker makes again waits in the listen queue (ss
        # counts it established) until the service accepts it and turns it
        # away: what the service holds is what stays across a few looks.
        held = []
        for _ in range(5):
            held.append(held_connections(store.port, "127.0.0.1"))
            time.sleep(0.2)
        assert min(held) <= 64, held
        prices = [21.10, 21.20, 21.30, 21.40, 21.50]
        for n, price in enumerate(prices):
            status, body = store.request("POST", "/v1/receipts", receipt(price), f"slow-{n}",
                                         token=CASHIER, source="127.0.0.2")
            assert status == 200, body
        paper = store.paper.read_text()
        assert all(f"{p:.2f}" in paper for p in prices), paper
        status, body = store.request("GET", "/metrics", token=None, source="127.0.0.2")
        assert status == 200
    finally:
        attack.kill()
        attack.wait()
    assert store.service.poll() is None


def test_a_connection_that_does_not_finish_its_headers_is_closed(store: Store):
    store.start()
    with socket.create_connection(("127.0.0.1", store.port), timeout=30) as raw:
        raw.sendall(b"GET /v1/status HTTP/1.1\r\nHost: x\r\n")
        # Closed by the service within its header time (a few seconds), not
        # by this test's 30 s.
        assert raw.recv(4096) == b""
    # The service goes on serving.
    assert store.request("GET", "/v1/status")[0] == 200


OPENAPI_TOOLS = Path(__file__).resolve().parent / "openapi"


def npm_tool(name: str) -> str:
    tool = OPENAPI_TOOLS / "node_modules" / ".bin" / name
    assert tool.exists(), (f"{tool} is missing: scripts/setup installs it "
                           f"(npm ci --prefix {OPENAPI_TOOLS})")
    return str(tool)


def test_the_interface_description_passes_redocly_and_types_a_till_program(store: Store):
    store.start()
    status, body = store.request("GET", "/v1/openapi.json", token=CASHIER)
    assert status == 200
    api = json.loads(body)
    assert api["servers"] == [{"url": f"http://127.0.0.1:{store.port}",
                               "description": "this service"}]
    work = store.folder / "client"
    work.mkdir()
    (work / "openapi.json").write_bytes(body)
    lint = subprocess.run([npm_tool("redocly"), "lint", "--extends", "recommended",
                           "--format", "stylish", str(work / "openapi.json")],
                          capture_output=True, text=True, cwd=work)
    assert lint.returncode == 0 and "warning" not in lint.stdout + lint.stderr, (
        lint.stdout + lint.stderr)

    subprocess.run([npm_tool("openapi-typescript"), str(work / "openapi.json"), "-o",
                    str(work / "varnolo-service.ts")], check=True, capture_output=True)
    for name in ("post_receipt.ts", "wrong_receipt.ts", "tsconfig.json"):
        shutil.copy(OPENAPI_TOOLS / name, work / name)
    wrong = subprocess.run([npm_tool("tsc"), "-p", str(work), "--noEmit"],
                           capture_output=True, text=True)
    assert wrong.returncode != 0 and "wrong_receipt.ts" in wrong.stdout, wrong.stdout
    assert "post_receipt.ts" not in wrong.stdout, wrong.stdout
    (work / "wrong_receipt.ts").unlink()
    compiled = subprocess.run([npm_tool("tsc"), "-p", str(work)], capture_output=True, text=True)
    assert compiled.returncode == 0, compiled.stdout + compiled.stderr
    # The compiled program sells through the service; the paper shows it.
    sold = subprocess.run(["node", str(work / "post_receipt.js"),
                           f"http://127.0.0.1:{store.port}", CASHIER, "ts-1"],
                          capture_output=True, text=True, timeout=60)
    assert sold.returncode == 0, sold.stdout + sold.stderr
    assert sold.stdout.startswith("registered: true; sale check: printed"), sold.stdout
    assert "10.50" in store.paper.read_text()


@pytest.mark.parametrize("unit", ["varnolo-service.service", "varnolo-service@.service"])
def test_systemd_analyze_verifies_the_units(unit: str, tmp_path: Path):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        pytest.skip("systemd-analyze is not installed")
    text = (REPO / "service" / unit).read_text()
    assert "Type=notify" in text and "WatchdogSec=" in text
    # The units name the installed program; here it is this build's.
    name = unit.replace("@.", "@till-1.")
    (tmp_path / name).write_text(text.replace("/usr/bin/varnolo-service", str(SERVICE)))
    verified = subprocess.run([analyze, "verify", "--man=no", str(tmp_path / name)],
                              capture_output=True, text=True)
    assert verified.returncode == 0 and verified.stdout + verified.stderr == "", (
        verified.stdout + verified.stderr)
