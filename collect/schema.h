// The back office's tables in the schema "varnolo", made and brought up to
// date by the collector. Every collector runs this at start; PostgreSQL's
// advisory lock lets one of them do it while the others wait.
#pragma once

#include <string>
#include <vector>

#include "pg_connection.h"
#include "registers_file.h"

namespace varnolo::collect {

// The version the tables are at once Migrate has run.
int SchemaVersion();

// Creates the schema or brings it to SchemaVersion(); false with the server's
// reason. A database at a newer version than this collector knows is refused.
bool Migrate(PgConnection& db, std::string& error);

// Adds the registers of the list that the database does not know and updates
// the URL of those it does. A register dropped from the list keeps its rows.
bool DeclareRegisters(PgConnection& db, const std::vector<RegisterSource>& registers,
                      std::string& error);

}  // namespace varnolo::collect
