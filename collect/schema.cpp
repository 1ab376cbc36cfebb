/*
 * Creates and upgrades the varnolo schema in PostgreSQL: Steps holds SQL scripts in order, entry i
 * bringing version i to i+1, and SchemaVersion is their count. Migrate, in one transaction under
 * an advisory lock, reads the recorded version, refuses a database newer than this code, runs
 * every missing step and records the new version. DeclareRegisters then gives each listed register
 * its row, without touching the cursors of one already there.
 */
#include "schema.h"

namespace varnolo::collect {
namespace {

// Each step brings the schema from the version before it; a step, once
// released, is never edited: a change is a new step.
const std::vector<const char*>& Steps() {
  // Documents are keyed by register, journal and seq, with a key unique per journal; tape entries
  // by register, tape and number; a finding is unique per register, kind and subject, so the same
  // finding is stored once.
  static const std::vector<const char*> steps = {
      // 1: registers with their cursors, documents, tape entries, findings.
      R"(
CREATE TABLE varnolo.registers (
  id serial UNIQUE,
  name text PRIMARY KEY,
  url text NOT NULL,
  journal bigint,
  journal_after bigint NOT NULL DEFAULT 0,
  tape bigint,
  tape_next integer NOT NULL DEFAULT 1,
  audited_through integer NOT NULL DEFAULT 0,
  collector text,
  last_collected timestamptz,
  last_error text,
  last_error_at timestamptz
);
COMMENT ON TABLE varnolo.registers IS 'One row per register; the cursors say how far its service has been read';
COMMENT ON COLUMN varnolo.registers.journal IS 'the name of the service journal being read';
COMMENT ON COLUMN varnolo.registers.journal_after IS 'that journal''s last seq in varnolo.documents';
COMMENT ON COLUMN varnolo.registers.tape IS 'the service''s name of the control tape being read';
COMMENT ON COLUMN varnolo.registers.tape_next IS 'the next entry of that tape to read';
COMMENT ON COLUMN varnolo.registers.audited_through IS 'the entries of that tape the audit has judged';

CREATE TABLE varnolo.documents (
  register text NOT NULL REFERENCES varnolo.registers (name),
  journal bigint NOT NULL,
  seq bigint NOT NULL,
  key text NOT NULL,
  kind text NOT NULL,
  registered boolean,
  result integer,
  http_status integer NOT NULL,
  tape bigint,
  tape_count_before integer,
  tape_count_after integer,
  request jsonb,
  response jsonb,
  settled_by text,
  started timestamptz NOT NULL,
  answered timestamptz,
  collected timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (register, journal, seq),
  UNIQUE (register, journal, key)
);
CREATE INDEX documents_tape ON varnolo.documents (register, tape);
COMMENT ON TABLE varnolo.documents IS 'Every document a register''s service answered, once';

CREATE TABLE varnolo.tape_entries (
  register text NOT NULL REFERENCES varnolo.registers (name),
  tape bigint NOT NULL,
  number integer NOT NULL,
  kind integer NOT NULL,
  kind_name text,
  section integer,
  cashier integer,
  amount numeric(14, 2),
  time time,
  entry jsonb NOT NULL,
  collected timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (register, tape, number)
);
COMMENT ON TABLE varnolo.tape_entries IS 'Every control-tape entry, named by the tape and its number on it';

CREATE TABLE varnolo.findings (
  id bigserial PRIMARY KEY,
  register text NOT NULL REFERENCES varnolo.registers (name),
  kind text NOT NULL,
  subject text NOT NULL,
  detail text NOT NULL,
  found timestamptz NOT NULL DEFAULT clock_timestamp(),
  UNIQUE (register, kind, subject)
);
COMMENT ON TABLE varnolo.findings IS 'What the continuity audit found: outside-document, tape-closed, registered-missing, unknown-settled, journal-restarted';
CREATE INDEX findings_found ON varnolo.findings (found);
)",
  };
  return steps;
}

}  // namespace

int SchemaVersion() { return static_cast<int>(Steps().size()); }

bool Migrate(PgConnection& db, std::string& error) {
  PgTransaction t(db);
  if (!t.ok()) return error = t.error(), false;
  // One collector migrates at a time; the lock goes with the transaction.
  for (const char* sql :
       {"SELECT pg_advisory_xact_lock(hashtext('varnolo.schema'))",
        "CREATE SCHEMA IF NOT EXISTS varnolo",
        "CREATE TABLE IF NOT EXISTS varnolo.schema_version (version integer NOT NULL)"}) {
    // The lock is taken first, so a second collector starting at the same moment waits here until
    // the first commits, and then sees the version it recorded.
    PgResult r = db.Exec(sql);
    if (!r.ok) return error = r.error, false;
  }
  PgResult v = db.Exec("SELECT coalesce(max(version), 0) FROM varnolo.schema_version");
  if (!v.ok) return error = v.error, false;
  // An empty version table gives 0 through coalesce, so a new database runs every step.
  const int at = std::stoi(v.Value().value_or("0"));
  if (at > SchemaVersion()) {
    return error = "the database's schema varnolo is at version " + std::to_string(at) +
                   ", newer than this collector's " + std::to_string(SchemaVersion()) +
                   ": upgrade the collector",
           false;
  }
  // With the database at 0 and one step listed, this runs Steps()[0] once, and an error names it
  // as step 1.
  for (int step = at; step < SchemaVersion(); ++step) {
    PgResult r = db.Script(Steps()[static_cast<size_t>(step)]);
    if (!r.ok) return error = "schema step " + std::to_string(step + 1) + ": " + r.error, false;
  }
  if (at < SchemaVersion()) {
    // Deleting before inserting leaves a single row holding the new version.
    PgResult r = db.Exec("DELETE FROM varnolo.schema_version");
    PgResult w = db.Exec("INSERT INTO varnolo.schema_version VALUES ($1::integer)",
                         {std::to_string(SchemaVersion())});
    // Both statements have run by now; the error reported is the first one's when it failed,
    // otherwise the second's.
    if (!r.ok || !w.ok) return error = r.ok ? w.error : r.error, false;
  }
  PgResult c = t.Commit();
  if (!c.ok) return error = c.error, false;
  return true;
}

bool DeclareRegisters(PgConnection& db, const std::vector<RegisterSource>& registers,
                      std::string& error) {
  for (const RegisterSource& r : registers) {
    // A name already present has only its URL changed, and only when it differs, so its cursors
    // and collector columns stay as they are; rows of registers no longer listed are not deleted
    // here.
    PgResult w = db.Exec(
        "INSERT INTO varnolo.registers (name, url) VALUES ($1, $2) "
        "ON CONFLICT (name) DO UPDATE SET url = excluded.url WHERE registers.url <> excluded.url",
        {r.name, r.url});
    // The first failing register stops the loop, and the registers after it are not declared.
    if (!w.ok) return error = w.error, false;
  }
  return true;
}

}  // namespace varnolo::collect
