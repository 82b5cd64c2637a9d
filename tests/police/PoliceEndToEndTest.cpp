// The police program with the simulated guest reader, driven over loopback by cardclient: the
// guest in police-guest.ini comes back as the guest text, no guest as the empty reply; and the
// program with a library that cannot be used. The program is an installed copy in a temporary
// directory, where it keeps its settings and log and the reader its guest file.

#include "tests/common/FreePort.h"
#include "tests/common/ProgramHarness.h"
#include "tests/common/TempDir.h"
#include "tests/common/UnusableLibraryCase.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>
#include <vector>

using namespace testing_support;
using Lines = std::vector<std::string>;

namespace {

const std::string kNoGuest = "<PoliceResponse></PoliceResponse>\n";

class PoliceProgramTest : public ::testing::Test {
  protected:
    // An empty library path: none beside the program.
    explicit PoliceProgramTest(const std::string &library = SIMULATED_POLICE)
        : program(POLICEINTERFACE_EXE, INSTALL_INI, Beside(library, "libpolice.so"), CARDCLIENT_EXE)
    {
    }

    void SetUp() override
    {
        port = FreePort();
        WriteFile(dir.File("Option.ini"), "[SysOption]\r\nPolicePortNo=" + std::to_string(port) + "\r\n");
        ASSERT_NO_FATAL_FAILURE(program.Start());
        program.WaitUntilListening(port);
    }

    void TearDown() override
    {
        program.EndInOrder();
        std::fputs(program.StdErr().c_str(), stderr);
    }

    // Any request is answered by one scan; the reply and cardclient's exit status.
    std::pair<std::string, int> Scan()
    {
        WriteFile(dir.File("request.xml"), "<PoliceRequest/>");
        return RunCommand(program.Client(port, "send " + dir.File("request.xml")));
    }

    TInstalledProgram program;
    const TTempDir &dir = program.Dir();
    int port = 0;
};

TEST_F(PoliceProgramTest, TheGuestOnTheReaderAndThenNone)
{
    WriteFile(dir.File("police-guest.ini"), "[Guest]\nRoomNo=0812\nEnterTime=2026-12-16 14:00:00\n"
                                            "IdCardNo=11010119900101123X\nName=张三丰\nNationality=汉\nGender=1\n"
                                            "CountryCode=CHN\nProvinceCode=110000\nAddress=北京市东城区\n"
                                            "Birthday=1990-01-01\n");
    const std::string guest =
        "<PoliceResponse><Guest><RoomNo>0812</RoomNo><EnterTime>2026-12-16 14:00:00</EnterTime>"
        "<IdCardTypeID>11</IdCardTypeID><IdCardNo>11010119900101123X</IdCardNo><Name>张三丰</Name>"
        "<Nationality>汉</Nationality><GenderID>1</GenderID><SalutationID>2</SalutationID>"
        "<CountryCode>CHN</CountryCode><ProvinceCode>110000</ProvinceCode><Address>北京市东城区</Address>"
        "<Birthday>1990-01-01</Birthday></Guest></PoliceResponse>";
    EXPECT_EQ(Scan(), std::make_pair(guest + "\n", 0));

    std::remove(dir.File("police-guest.ini").c_str());
    EXPECT_EQ(RunCommand(program.Client(port, "scan")), std::make_pair(kNoGuest, 0));

    EXPECT_EQ(RequestEntries(program.LogText()),
              (Lines{"收到消息: ", "<PoliceRequest/>", "返回结果: ", guest,
                     "收到消息: ", "<PoliceRequest type=\"ScanGuest\"></PoliceRequest>",
                     "返回结果: ", "<PoliceResponse></PoliceResponse>"}));
}

// A gender that is not a whole number cannot make the guest text: the request is abandoned.
TEST_F(PoliceProgramTest, AGuestThatCannotBeWrittenGetsNoReply)
{
    WriteFile(dir.File("police-guest.ini"), "[Guest]\nName=张三\nGender=男\n");
    EXPECT_EQ(Scan().second, 1);
    EXPECT_EQ(RequestEntries(program.LogText()), (Lines{"收到消息: ", "<PoliceRequest/>"}));
}

class UnusablePoliceLibraryTest : public PoliceProgramTest, public ::testing::WithParamInterface<TUnusableLibraryCase> {
  protected:
    UnusablePoliceLibraryTest() : PoliceProgramTest(GetParam().library) {}
};

TEST_P(UnusablePoliceLibraryTest, OneLogEntryAndNeverAGuest)
{
    WriteFile(dir.File("police-guest.ini"), "[Guest]\nName=张三\nGender=1\n");
    EXPECT_EQ(Scan(), std::make_pair(kNoGuest, 0));

    ExpectOneLoadFailure(program.LogText(), "Unable to load the police library: " + dir.File("libpolice.so") + ": ",
                         GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Libraries, UnusablePoliceLibraryTest,
                         ::testing::Values(TUnusableLibraryCase{"NoLibrary", "", "cannot open shared object file"},
                                           TUnusableLibraryCase{"OtherVersion", OTHER_VERSION_POLICE,
                                                                "interface version 2, this program needs 1"}),
                         UnusableLibraryCaseName);

} // namespace
