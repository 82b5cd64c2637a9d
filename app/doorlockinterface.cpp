// The door-lock interface: issues, reads and erases room cards through the encoder library
// libdoorlock.so beside the program, keeping room check-in times and issued cards in Client.mdb.

#include "app/InterfaceProgram.h"
#include "doorlock/LibraryDoorlockUnit.h"

int main(int argc, char *argv[])
{
    return app::RunInterfaceProgram(argc, argv, host::ikDoorlock, [](app::TStartup &startup) {
        startup.Doorlock = std::make_unique<doorlock::TLibraryDoorlock>(startup.Directory, startup.Log);
    });
}
