// A connection to PostgreSQL through libpq: statements with text parameters,
// results as text, and the server's own words when something fails.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace varnolo::collect {

using PgValue = std::optional<std::string>;  // none: SQL NULL

struct PgResult {
  bool ok = false;
  std::string error;  // the server's message, or the connection's
  std::vector<std::vector<PgValue>> rows;
  long affected = 0;    // rows an INSERT or UPDATE touched
  std::string command;  // the server's tag: "INSERT 0 3", "COMMIT", "ROLLBACK"…
  // The first row's column as text; none when there is no such row or NULL.
  PgValue Value(size_t column = 0) const {
    return rows.empty() || rows[0].size() <= column ? PgValue() : rows[0][column];
  }
};

class PgConnection {
 public:
  // Connects, naming the session `applicationName` (as pg_stat_activity
  // shows it); none with libpq's reason when the server cannot be reached.
  static std::unique_ptr<PgConnection> Open(const std::string& conninfo,
                                            const std::string& applicationName, std::string& error);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // One statement, with parameters $1, $2… as text.
  PgResult Exec(const std::string& sql, const std::vector<PgValue>& params = {});
  // Several statements without parameters, as one string.
  PgResult Script(const std::string& sql);
  // False once the server has gone; the connection is then of no more use.
  bool Alive() const;

 private:
  explicit PgConnection(pg_conn* conn) : conn_(conn) {}
  PgResult Taken(pg_result* r);  // reads and frees a result
  pg_conn* conn_;
};

// Runs statements as one transaction: rolled back unless Commit() succeeds.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& db);
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  bool ok() const { return begun_.ok; }
  const std::string& error() const { return begun_.error; }
  // A transaction a statement failed in is rolled back by COMMIT: that is a
  // failure too.
  PgResult Commit();

 private:
  PgConnection& db_;
  PgResult begun_;
  bool done_ = false;
};

}  // namespace varnolo::collect
