#include "pg_connection.h"

#include <libpq-fe.h>

namespace varnolo::collect {
namespace {

std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::unique_ptr<PgConnection> PgConnection::Open(const std::string& conninfo,
                                                 const std::string& applicationName,
                                                 std::string& error) {
  // The connection string is expanded in place of "dbname": what it says wins
  // over the defaults before it, and the session's name after it wins over one
  // it gives. The defaults find a server that has gone quiet, and the server a
  // collector that has (a network cut holds no advisory lock for hours), and
  // bound every statement.
  const char* keywords[] = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                            "keepalives_count", "tcp_user_timeout", "options",
                            "dbname",           "application_name", nullptr};
  const char* values[] = {
      "5",
      "10",
      "5",
      "3",
      "30000",
      "-c statement_timeout=60000 -c idle_in_transaction_session_timeout=300000",
      conninfo.c_str(),
      applicationName.c_str(),
      nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (conn == nullptr) return error = "out of memory", nullptr;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = Trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  // Quiet the server's notices (CREATE ... IF NOT EXISTS tells of each skip).
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::Alive() const { return PQstatus(conn_) == CONNECTION_OK; }

PgResult PgConnection::Exec(const std::string& sql, const std::vector<PgValue>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const PgValue& p : params) values.push_back(p ? p->c_str() : nullptr);
  return Taken(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0));
}

PgResult PgConnection::Script(const std::string& sql) { return Taken(PQexec(conn_, sql.c_str())); }

PgResult PgConnection::Taken(pg_result* r) {
  PgResult out;
  const ExecStatusType status = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  out.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!out.ok) {
    out.error = Trimmed(r != nullptr ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (out.error.empty()) out.error = Trimmed(PQerrorMessage(conn_));
  } else {
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    out.rows.resize(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      for (int c = 0; c < columns; ++c) {
        out.rows[static_cast<size_t>(i)].push_back(
            PQgetisnull(r, i, c) ? PgValue() : PgValue(PQgetvalue(r, i, c)));
      }
    }
    out.command = PQcmdStatus(r);
    const char* affected = PQcmdTuples(r);
    out.affected = affected != nullptr && *affected != '\0' ? std::stol(affected) : 0;
  }
  PQclear(r);
  return out;
}

PgTransaction::PgTransaction(PgConnection& db) : db_(db), begun_(db.Exec("BEGIN")) {}

PgTransaction::~PgTransaction() {
  if (begun_.ok && !done_) db_.Exec("ROLLBACK");
}

PgResult PgTransaction::Commit() {
  done_ = true;
  PgResult r = db_.Exec("COMMIT");
  if (r.ok && r.command != "COMMIT") {
    r.ok = false;
    r.error = "the transaction was rolled back";
  }
  return r;
}

}  // namespace varnolo::collect
