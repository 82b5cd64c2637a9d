// The member-card interface: writes and reads member numbers through the card reader library
// librfl32.so beside the program.

#include "app/InterfaceProgram.h"
#include "forms/member/OptionFormUnit.h"
#include "member/VeliskMemberUnit.h"

int main(int argc, char *argv[])
{
    return app::RunInterfaceProgram(argc, argv, host::ikMember, [](app::TStartup &startup) {
        startup.Member = std::make_unique<member::TVeliskMember>(startup.Option, startup.Log, [&startup] {
            member::ShowOptionForm(startup.Option, *startup.MemberMonitor);
        });
    });
}
