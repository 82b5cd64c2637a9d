#pragma once
#include <string>

namespace doorlock {

// The statements that make the tables and indexes of an empty Client.mdb (db/schema.sql).
const char *ClientDatabaseSchema();

// Makes a fresh Client.mdb at fileName with the empty tables. Never touches an existing file:
// throws std::runtime_error when the file exists or cannot be made (and then leaves no file).
void CreateClientDatabase(const std::string &fileName);

} // namespace doorlock
