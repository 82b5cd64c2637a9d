/*
 * Tests the log file writer against a pinned clock, so every entry starts with the same known
 * stamp. SetUp fixes the clock before any TLogFile is made, and TearDown clears it so the fixed
 * time does not carry into other tests. The cases cover the file name built from the start date, a
 * file that only appears with the first entry, appending to an earlier run's file, and entries
 * dropped without an exception when the file or its directory cannot be written. The last two
 * check that entries from concurrent writers never interleave and that an entry hitting a file
 * size limit leaves no partial bytes behind.
 */
#include "common/LogFileUnit.h"
#include "platform/DateTime.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using host::TLogFile;
using namespace testing_support;

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The 600 ms never reach the file: the stamps read second 07, so the stamp is cut to whole
        // seconds rather than rounded up.
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7, 600); });
    }
    void TearDown() override { platform::SetClock(nullptr); }

    TTempDir dir;
    // The file name matches the pinned date, so it is the name the writer would pick for this run.
    std::string path = dir.File("20261215.LOG");
};

TEST_F(LogFileTest, NameIsTheStartDate)
{
    // The time of day plays no part: 23:59:59 still gives that day's date, and the directory is
    // joined as given, trailing slash included.
    EXPECT_EQ(host::LogFileNameFor("/opt/card/", platform::EncodeDateTime(2027, 1, 2, 23, 59, 59)),
              "/opt/card/20270102.LOG");
}

TEST_F(LogFileTest, NoFileUntilTheFirstEntry)
{
    TLogFile log(path);
    // Making the writer does not create the file; only a write does.
    EXPECT_FALSE(FileExists(path));
    log.Write("");
    EXPECT_EQ(ReadFile(path), "2026-12-15 09:05:07 \r\n"); // an empty entry is the stamp and its blank
}

TEST_F(LogFileTest, EntriesAreStampedAndAppendedToAnEarlierRun)
{
    WriteFile(path, "2026-12-15 08:00:00 earlier run\r\n");
    TLogFile log(path);
    // An embedded line end is kept as is: the stamp is written only before the first line and one
    // line end is added after the last.
    log.Write("收到消息: \r\n<Request/>");
    log.Write("读卡失败");
    EXPECT_EQ(ReadFile(path), "2026-12-15 08:00:00 earlier run\r\n"
                              "2026-12-15 09:05:07 收到消息: \r\n<Request/>\r\n"
                              "2026-12-15 09:05:07 读卡失败\r\n");
}

TEST_F(LogFileTest, ReadOnlyFileOrDirectoryDropsEntriesSilently)
{
    WriteFile(path, "kept\r\n");
    ::chmod(path.c_str(), 0444);
    TLogFile log(path);
    EXPECT_NO_THROW(log.Write("lost"));
    EXPECT_EQ(ReadFile(path), "kept\r\n");

    // The parent directory does not exist; the write must neither throw nor create it.
    TLogFile nowhere(dir.File("no-such-dir/20261215.LOG"));
    EXPECT_NO_THROW(nowhere.Write("lost"));
}

TEST_F(LogFileTest, EntriesFromManyThreadsStayWhole)
{
    TLogFile log(path);
    constexpr int kThreads = 8, kEntries = 200;
    // A long body makes any interleaving between threads show up as a line of the wrong length.
    const std::string body(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i)
                log.Write(std::to_string(t) + ":" + body);
        });
    for (auto &thread : threads)
        thread.join();

    const std::string content = ReadFile(path);
    std::size_t lines = 0, start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(start, end - start);
        // 20 is the 19-character stamp followed by one space.
        ASSERT_EQ(line.substr(0, 20), "2026-12-15 09:05:07 ");
        // Each thread index is a single digit (0 to 7), so the prefix before the body is 2 bytes:
        // 20 + 2 + 300 = 322.
        ASSERT_EQ(line.size(), 20 + 2 + body.size()) << line;
        ++lines;
        start = end + 2;
    }
    // 8 threads × 200 entries = 1600 lines, so none were lost.
    EXPECT_EQ(lines, std::size_t{kThreads * kEntries});
}

TEST_F(LogFileTest, AnEntryWithoutRoomIsLostWholeAndTheNextStartsItsOwnLine)
{
    const std::string earlier = "2026-12-15 08:00:00 earlier run\r\n";
    const std::string lost = "收到消息: \r\n<Request type=\"WriteMemberCard\"/>";
    // The stamp's 20 bytes, then the text, then the 2-byte line end.
    const std::size_t entrySize = 20 + lost.size() + 2;
    const struct {
        const char *what;
        bool fileBefore;
        std::size_t room; // bytes of the entry that fit on the disk
    } cases[] = {
        {"part of the stamp fits", true, 10},
        {"all but the line end fits", true, entrySize - 2},
        {"all but the last byte fits", true, entrySize - 1},
        {"no file yet", false, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.fileBefore ? earlier : "";
        if (c.fileBefore)
            WriteFile(path, before);
        else
            std::remove(path.c_str());
        TLogFile log(path);
        // The limit lets the file grow by exactly room bytes past its earlier content, so the
        // entry is cut at that point.
        const int status = RunWithFileSizeLimit(static_cast<off_t>(before.size() + c.room), [&] {
            log.Write(lost);
            return 0;
        });
        ASSERT_EQ(status, 0);
        // None of the entry that would have fit is left in the file.
        EXPECT_EQ(ReadFile(path), before);

        log.Write("next");
        // The next entry is written whole, on its own line, right after the earlier content.
        EXPECT_EQ(ReadFile(path), before + "2026-12-15 09:05:07 next\r\n");
    }
}
