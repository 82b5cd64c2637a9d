// The police interface: answers every request with the guest record that the reader library
// libpolice.so beside the program holds.

#include "app/InterfaceProgram.h"
#include "police/LibraryPoliceUnit.h"

int main(int argc, char *argv[])
{
    return app::RunInterfaceProgram(argc, argv, host::ikPolice, [](app::TStartup &startup) {
        startup.Police = std::make_unique<police::TLibraryPolice>(startup.Directory, startup.Log);
    });
}
