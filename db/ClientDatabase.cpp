/*
 * Makes an empty client database by first claiming the file name exclusively, then opening it with
 * SQLite and running the stored schema inside one transaction. Any failure after the name is
 * claimed removes the file again, so the caller gets either a complete database or an exception
 * and no file.
 */
#include "db/ClientDatabase.h"

#include "ClientDatabaseSchema.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace doorlock {

const char *ClientDatabaseSchema()
{
    return kClientDatabaseSchema;
}

void CreateClientDatabase(const std::string &fileName)
{
    // Claiming the name with O_EXCL first means an existing file is never opened, let alone changed.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(fileName + ": " + std::strerror(errno));
    ::close(fd);

    sqlite3 *db = nullptr;
    std::string failure;
    // Read-write without create: the file was just made here, so the open must find it.
    if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        failure = db ? sqlite3_errmsg(db) : "out of memory";
    } else {
        char *message = nullptr;
        const std::string script = std::string("BEGIN;\n") + kClientDatabaseSchema + "\nCOMMIT;\n";
        if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            failure = message ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
        }
    }
    sqlite3_close(db);
    if (!failure.empty()) {
        ::unlink(fileName.c_str());
        throw std::runtime_error(fileName + ": " + failure);
    }
}

} // namespace doorlock
