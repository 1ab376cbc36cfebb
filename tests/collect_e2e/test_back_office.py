"""varnolo-collect against three stores (simulator and service each) and a
PostgreSQL 15 cluster of its own: every document and tape entry arrives once,
through killed collectors, a store's stop and the database's; what was printed
past the service is found, for that store only; bad input is named.
"""

from __future__ import annotations

import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path
from typing import Iterator, List

import psycopg2
import pytest

from chain import (COLLECT, REPO, Collector, Postgres, Store, TOKEN, run_once, wait_for,
                   write_registers)

pytestmark = pytest.mark.skipif(not COLLECT.exists(), reason="varnolo-collect is not built")


@pytest.fixture(scope="module")
def postgres() -> Iterator[Postgres]:
    folder = Path(tempfile.mkdtemp(prefix="varnolo-pg-"))
    cluster = Postgres(folder / "cluster")
    try:
        yield cluster
    finally:
        cluster.stop()
        shutil.rmtree(folder, ignore_errors=True)


class Chain:
    def __init__(self, folder: Path, postgres: Postgres, database: str):
        self.folder = folder
        self.postgres = postgres
        self.stores = [Store(folder / f"store-{i}", f"store-{i}") for i in (1, 2, 3)]
        for s in self.stores:
            s.start()
        self.conninfo = postgres.create_database(database)
        self.registers = write_registers(folder / "registers", self.stores)
        self.collectors: List[Collector] = []

    def collector(self, name: str, *extra: str) -> Collector:
        c = Collector(self.folder, self.conninfo, self.registers, name, *extra)
        self.collectors.append(c)
        return c.start()

    def rows(self, sql: str, *args) -> list:
        try:
            return self.postgres.query(self.conninfo, sql, args)
        except psycopg2.errors.UndefinedTable:
            return []  # the collector has not made its tables yet

    def documents(self, store: Store) -> List[str]:
        return [r[0] for r in self.rows(
            "SELECT key FROM varnolo.documents WHERE register = %s ORDER BY seq", store.name)]

    def tape_rows(self, store: Store) -> list:
        return self.rows("SELECT number, kind, amount::float8, cashier, section "
                         "FROM varnolo.tape_entries WHERE register = %s ORDER BY tape, number",
                         store.name)

    def lock_holders(self) -> dict:
        """Collector name -> registers it holds, by the sessions' advisory locks."""
        return dict(self.rows(
            "SELECT substr(a.application_name, 17), count(*) FROM pg_locks l "
            "JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' "
            "AND l.classid = 1447121486 AND l.granted GROUP BY 1"))

    def findings(self, store: Store) -> list:
        return self.rows("SELECT kind, subject, detail FROM varnolo.findings "
                         "WHERE register = %s ORDER BY id", store.name)

    def close(self) -> None:
        for c in self.collectors:
            if c.process and c.process.poll() is None:
                c.process.kill()
                c.process.wait()
        for s in self.stores:
            s.close()


@pytest.fixture
def chain(postgres: Postgres, request) -> Iterator[Chain]:
    folder = Path(tempfile.mkdtemp(prefix="varnolo-chain-"))
    c = Chain(folder, postgres, request.node.name.replace("[", "_").replace("]", "")[:60])
    try:
        yield c
    finally:
        c.close()
        shutil.rmtree(folder, ignore_errors=True)


def expected_tape(store: Store) -> list:
    _, entries = store.tape()
    return [(e["number"], e["kind"], e["amount"], e["cashier"], e["section"]) for e in entries]


def test_once_brings_every_document_and_tape_entry_and_nothing_twice(chain: Chain):
    for i, s in enumerate(chain.stores, 1):
        s.sell(f"{s.name}-a", 10.5 * i)
        s.sell(f"{s.name}-b", 1.25, 2.5)
        status, body = s.request("POST", "/v1/cash-in", {"amount": 100}, f"{s.name}-in")
        assert status == 200, body
    for _ in range(2):  # a second run finds everything there already
        done = run_once(chain.conninfo, chain.registers)
        assert done.returncode == 0, done.stderr
    for i, s in enumerate(chain.stores, 1):
        assert chain.documents(s) == [f"{s.name}-a", f"{s.name}-b", f"{s.name}-in"]
        kind, registered, before, after, lines, answered = chain.rows(
            "SELECT kind, registered, tape_count_before, tape_count_after, "
            "request->'body'->'lines', response->>'verdict' FROM varnolo.documents "
            "WHERE register = %s AND key = %s", s.name, f"{s.name}-a")[0]
        assert (kind, registered) == ("receipt", True)
        assert after > before
        assert lines == [{"quantity": 1.0, "price": 10.5 * i}]
        assert answered == "sale check: printed"
        assert chain.tape_rows(s) == expected_tape(s)
        assert chain.findings(s) == []


def test_two_collectors_one_killed_three_times_under_load_keep_each_entry_once(chain: Chain):
    stop = threading.Event()
    sold: Counter = Counter()
    failures: List[str] = []

    def sell(store: Store) -> None:
        n = 0
        try:
            while not stop.is_set():
                n += 1
                store.sell(f"{store.name}-load-{n}", (100 + n) / 100)
                sold[store.name] += 1
        except Exception as e:  # the test fails below with it
            failures.append(f"{store.name}: {e}")

    sellers = [threading.Thread(target=sell, args=(s,)) for s in chain.stores]
    for t in sellers:
        t.start()
    collectors = {name: chain.collector(name) for name in ("east", "west")}
    killed = []
    try:
        for _ in range(3):
            time.sleep(1.5)
            # The one holding registers now, as PostgreSQL's own locks tell.
            holders = wait_for(chain.lock_holders, what="a collector to hold registers")
            victim = max(holders, key=holders.get)
            collectors[victim].kill()
            killed.append(victim)
            time.sleep(0.5)
            collectors[victim].start()
    finally:
        stop.set()
        for t in sellers:
            t.join()
    assert failures == []
    for s in chain.stores:
        journal = [e["key"] for e in s.journal()]
        assert len(journal) == sold[s.name] >= 3
        wait_for(lambda: chain.documents(s) == journal, timeout=60,
                 what=f"{s.name}'s documents in the database")
        wait_for(lambda: chain.tape_rows(s) == expected_tape(s), timeout=60,
                 what=f"{s.name}'s tape in the database")
        assert chain.findings(s) == []
    assert len(killed) == 3
    assert {r[0] for r in chain.rows("SELECT collector FROM varnolo.registers")} <= {"east", "west"}
    assert all(c.stop() == 0 for c in collectors.values())


def test_a_stopped_store_is_caught_up_and_a_sale_printed_past_its_service_is_found(
        chain: Chain):
    one, two, three = chain.stores
    one.sell("one-1", 5)
    two.sell("two-1", 6)
    collector = chain.collector("head-office")
    wait_for(lambda: chain.documents(two) == ["two-1"], what="store-2's first sale")
    two.stop_service()
    # While store 2 is down the others go on.
    one.sell("one-2", 7)
    wait_for(lambda: chain.documents(one) == ["one-1", "one-2"], timeout=10,
             what="store-1's sale while store-2 is down")
    wait_for(lambda: "store-2: cannot read http://127.0.0.1" in collector.text(),
             what="the collector to say store-2 cannot be read")
    error = chain.rows("SELECT last_error FROM varnolo.registers WHERE name = 'store-2'")[0][0]
    assert error and "cannot read" in error
    # A sale printed by the tool while the service is stopped.
    tape_before = len(chain.tape_rows(two))
    sold = two.tool("sell", "1*42.00")
    assert sold.returncode == 0, sold.stderr
    two.start()
    two.sell("two-2", 8)
    wait_for(lambda: chain.documents(two) == ["two-1", "two-2"], timeout=30,
             what="store-2 caught up")
    wait_for(lambda: chain.findings(two), timeout=30, what="the audit of store-2's tape")
    wait_for(lambda: chain.tape_rows(two) == expected_tape(two), what="store-2's tape")
    [(kind, subject, detail)] = chain.findings(two)
    # Exactly the entries between the service's two sales: the tool's sale.
    [(next_before, tape)] = chain.rows("SELECT tape_count_before, tape FROM varnolo.documents "
                                       "WHERE register = 'store-2' AND key = 'two-2'")
    assert kind == "outside-document"
    assert subject == f"entries {tape_before + 1}-{next_before} of tape {tape}"
    assert "printed outside the service" in detail
    outside = [r for r in chain.tape_rows(two) if tape_before < r[0] <= next_before]
    assert 42.0 in [r[2] for r in outside]
    assert chain.findings(one) == [] and chain.findings(three) == []
    assert chain.rows("SELECT last_error FROM varnolo.registers WHERE name = 'store-2'")[0][0] is None
    assert "store-2: collecting again" in collector.text()
    assert collector.stop() == 0


def close_tape_past_the_service(store: Store, key: str, *tool_sales: str) -> None:
    """Closes the shift through the service, then, with the service stopped,
    the tape with the tool, and prints what the tool is told to."""
    status, body = store.request("POST", "/v1/shift/close", {}, key)
    assert status == 200, body
    store.stop_service()
    for args in [("close-tape",)] + [("sell", sale) for sale in tool_sales]:
        done = store.tool(*args)
        assert done.returncode == 0, done.stderr + done.stdout
    store.start()


def tape_counts(chain: Chain, store: Store) -> list:
    return chain.rows("SELECT tape, count(*) FROM varnolo.tape_entries WHERE register = %s "
                      "GROUP BY tape ORDER BY tape", store.name)


def test_tapes_closed_between_reads_are_each_named_with_what_was_lost(chain: Chain):
    store = chain.stores[0]
    store.sell("c-1", 3)
    assert run_once(chain.conninfo, chain.registers).returncode == 0
    [(first_tape, first_count)] = tape_counts(chain, store)
    close_tape_past_the_service(store, "z-1")
    store.sell("c-2", 4)  # on a tape closed again before the collector reads it
    [(_, middle_tape)] = chain.rows("SELECT key, tape FROM jsonb_to_recordset(%s::jsonb) "
                                    "AS j(key text, tape bigint) WHERE key = 'c-2'",
                                    json.dumps(store.journal()))
    close_tape_past_the_service(store, "z-2")
    store.sell("c-3", 5)
    done = run_once(chain.conninfo, chain.registers)
    assert done.returncode == 0, done.stderr
    assert [n for _, n in tape_counts(chain, store)] == [first_count, len(expected_tape(store))]
    assert chain.findings(store) == [
        ("tape-closed", f"tape {first_tape}",
         f"the control tape {first_tape} was closed with {first_count} entries"),
        ("tape-closed", f"tape {middle_tape}",
         f"the control tape {middle_tape} was closed with 2 entries; entries 1-2 of tape "
         f"{middle_tape} were never collected and are gone from the register")]


def test_a_tape_closed_and_refilled_past_the_service_is_told_apart(chain: Chain):
    store = chain.stores[1]
    store.sell("r-1", 3)
    assert run_once(chain.conninfo, chain.registers).returncode == 0
    [(first_tape, first_count)] = tape_counts(chain, store)
    # More entries than the old tape had, all printed while the service was away.
    close_tape_past_the_service(store, "z-1", "1*7.00", "1*8.00", "1*9.00")
    done = run_once(chain.conninfo, chain.registers)
    assert done.returncode == 0, done.stderr
    tapes = tape_counts(chain, store)
    assert len(tapes) == 2 and tapes[1][1] == len(expected_tape(store)) > first_count
    new_tape = tapes[1][0]
    assert [(k, s) for k, s, _ in chain.findings(store)] == [
        ("tape-closed", f"tape {first_tape}"),
        ("outside-document", f"entries 1-{tapes[1][1]} of tape {new_tape}")]


def start_with_a_new_journal(store: Store) -> None:
    """Restarts the store's service with its journal file gone, as when a
    disk is replaced."""
    store.stop_service()
    for name in ("journal.sqlite", "journal.sqlite-wal", "journal.sqlite-shm"):
        (store.folder / name).unlink(missing_ok=True)
    store.start()


def test_a_long_tape_kept_across_a_journal_started_anew_is_held_once(chain: Chain):
    store = chain.stores[0]
    store.fill_tape(230)  # more than the service gives in one page
    store.sell("long-1", 3)
    assert run_once(chain.conninfo, chain.registers).returncode == 0
    start_with_a_new_journal(store)
    store.sell("long-2", 4)
    done = run_once(chain.conninfo, chain.registers)
    assert done.returncode == 0, done.stderr
    count = len(expected_tape(store))
    [(tape, held)] = tape_counts(chain, store)
    assert held == count > 232
    assert chain.rows("SELECT tape, tape_next FROM varnolo.registers WHERE name = %s",
                      store.name) == [(tape, count + 1)]
    findings = chain.findings(store)
    assert [kind for kind, _, _ in findings] == ["outside-document", "journal-restarted"]
    assert findings[0][1] == f"entries 1-230 of tape {tape}", "the filler, before the service"


def test_a_journal_started_anew_is_read_from_its_start_and_its_tape_kept(chain: Chain):
    store = chain.stores[2]
    store.sell("j-1", 3)
    store.sell("j-2", 4)
    assert run_once(chain.conninfo, chain.registers).returncode == 0
    start_with_a_new_journal(store)
    store.sell("j-3", 5)
    done = run_once(chain.conninfo, chain.registers)
    assert done.returncode == 0, done.stderr
    assert chain.rows("SELECT key, seq FROM varnolo.documents WHERE register = %s "
                      "ORDER BY journal, seq", store.name) == [("j-1", 1), ("j-2", 2), ("j-3", 1)]
    tapes = tape_counts(chain, store)
    assert [n for _, n in tapes] == [len(expected_tape(store))], "each entry once, renamed"
    assert chain.rows("SELECT DISTINCT tape FROM varnolo.documents WHERE register = %s",
                      store.name) == [(tapes[0][0],)]
    [(kind, _, detail)] = chain.findings(store)
    assert kind == "journal-restarted" and "read from its start" in detail


def fake_service(pages: dict) -> http.server.ThreadingHTTPServer:
    """A server that answers each path (without its query) with the page given."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):  # noqa: N802 (the server's name)
            body = pages[self.path.split("?")[0]]
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def test_bad_input_is_named_and_loses_nothing(chain: Chain, tmp_path: Path):
    one, two, _ = chain.stores
    one.sell("bad-1", 9)

    missing = run_once(chain.conninfo, tmp_path / "nowhere")
    assert missing.returncode == 2
    assert f"cannot read the registers file {tmp_path / 'nowhere'}" in missing.stderr

    malformed = tmp_path / "malformed"
    malformed.write_text("store-1 ftp://example 1\n")
    result = run_once(chain.conninfo, malformed)
    assert result.returncode == 2 and "line 1:" in result.stderr and "ftp://" in result.stderr

    open_token = tmp_path / "open-token"
    open_token.write_text(TOKEN + "\n")
    open_token.chmod(0o644)
    listed = tmp_path / "open"
    listed.write_text(f"store-1 {one.url} {open_token}\n")
    result = run_once(chain.conninfo, listed)
    assert result.returncode == 2 and "may be read by others" in result.stderr

    wrong_token = tmp_path / "wrong-token"
    wrong_token.write_text("not-the-service-token-000\n")
    wrong_token.chmod(0o600)
    tape = json.dumps({"journal": 1, "tape": 5, "tapeCount": 0, "entries": []}).encode()
    entry = {"seq": 1, "key": "k", "document": "receipt", "state": "answered",
             "httpStatus": 2 ** 40, "startedMs": 1}
    fakes = [
        fake_service({"/v1/tape": b"<html>a captive portal</html>"}),
        fake_service({"/v1/tape": tape, "/v1/journal": b"[" * 200000 + b"]" * 200000}),
        fake_service({"/v1/tape": tape,
                      "/v1/journal": json.dumps({"journal": 1, "entries": [entry]}).encode()}),
    ]
    try:
        mixed = tmp_path / "mixed"
        mixed.write_text(f"store-1 {one.url} {one.token_file}\n"
                         f"store-2 {two.url} {wrong_token}\n" +
                         "".join(f"fake-{i} http://127.0.0.1:{f.server_address[1]} "
                                 f"{one.token_file}\n" for i, f in enumerate(fakes, 1)))
        result = run_once(chain.conninfo, mixed)
    finally:
        for f in fakes:
            f.shutdown()
    assert result.returncode == 1, result.stderr
    assert f"store-2: {two.url}/v1/tape" in result.stderr
    assert f"refused the token in {wrong_token} (401)" in result.stderr
    assert "fake-1: " in result.stderr and "not the service's JSON" in result.stderr
    assert "a captive portal" in result.stderr
    assert "fake-2: " in result.stderr and "/v1/journal?after=0&limit=100 answered 200 with " \
        "something that is not the service's JSON" in result.stderr
    assert "fake-3: " in result.stderr and "journal entry 1: httpStatus 1099511627776 " \
        "is not a whole number from 0 to 599" in result.stderr
    assert chain.documents(one) == ["bad-1"], "the good store is collected all the same"
    assert chain.documents(two) == []
    errors = dict(chain.rows("SELECT name, last_error FROM varnolo.registers"))
    assert "httpStatus 1099511627776" in errors["fake-3"]
    assert errors["store-1"] is None

    unreachable = run_once("host=/nonexistent dbname=none", chain.registers)
    assert unreachable.returncode == 1
    assert "the database cannot be reached" in unreachable.stderr


def test_the_database_going_away_and_coming_back_loses_nothing(chain: Chain):
    store = chain.stores[2]
    collector = chain.collector("through-restart")
    store.sell("db-1", 2)
    wait_for(lambda: chain.documents(store) == ["db-1"], what="the first sale")
    chain.postgres.stop()
    try:
        store.sell("db-2", 3)
        store.sell("db-3", 4)
        wait_for(lambda: "the database cannot be reached" in collector.text(),
                 what="the collector to say the database is gone")
    finally:
        chain.postgres.start()
    wait_for(lambda: chain.documents(store) == ["db-1", "db-2", "db-3"], timeout=90,
             what="the sales made while the database was away")
    wait_for(lambda: chain.tape_rows(store) == expected_tape(store), timeout=30,
             what="the tape")
    assert collector.process.poll() is None, "the collector kept going"
    assert collector.stop() == 0


def test_systemd_analyze_verifies_the_unit(tmp_path: Path):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        pytest.skip("systemd-analyze is not installed")
    text = (REPO / "collect" / "varnolo-collect.service").read_text()
    unit = tmp_path / "varnolo-collect.service"
    unit.write_text(text.replace("/usr/bin/varnolo-collect", str(COLLECT)))
    verified = subprocess.run([analyze, "verify", "--man=no", str(unit)], capture_output=True,
                              text=True)
    assert verified.returncode == 0 and verified.stdout + verified.stderr == "", (
        verified.stdout + verified.stderr)


def test_sigterm_ends_a_read_under_way_and_a_stray_signal_does_not_deafen_it(
        chain: Chain, tmp_path: Path):
    entered = threading.Event()

    class Slow(http.server.BaseHTTPRequestHandler):
        def do_GET(self):  # noqa: N802 (the server's name)
            entered.set()
            time.sleep(40)  # longer than the test waits for the collector

        def log_message(self, *args):
            pass

    slow = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Slow)
    threading.Thread(target=slow.serve_forever, daemon=True).start()
    try:
        listed = tmp_path / "slow"
        listed.write_text(f"slow http://127.0.0.1:{slow.server_address[1]} "
                          f"{chain.stores[0].token_file}\n")
        collector = Collector(tmp_path, chain.conninfo, listed, "patient").start()
        assert entered.wait(30), "the collector never asked the slow store"
        collector.process.send_signal(signal.SIGUSR2)  # somebody else's signal
        time.sleep(0.2)
        collector.process.send_signal(signal.SIGTERM)
        assert collector.process.wait(timeout=15) == 0
    finally:
        slow.shutdown()
