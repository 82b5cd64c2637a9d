// makeclientdb FILE: makes a fresh, empty Client.mdb for the door-lock record store. It refuses
// to touch a file that already exists, so it cannot wipe a store in use.

#include "db/ClientDatabase.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeclientdb FILE\n"
                             "Makes a fresh Client.mdb with empty tables; an existing FILE is left alone.\n");
        return 2;
    }
    try {
        doorlock::CreateClientDatabase(argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makeclientdb: %s\n", e.what());
        return 1;
    }
    std::printf("makeclientdb: made %s\n", argv[1]);
    return 0;
}
