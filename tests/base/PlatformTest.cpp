/*
 * Exercises the services behind Platform(): messages, clipboard, help, random numbers, clock and
 * child processes. Installed services and the message and error channels outlive a single test, so
 * tests of the defaults call ResetPlatform first, and those that install a local object by hand
 * reset again before it goes out of scope. ScopedPlatform brings recording doubles instead, whose
 * logs are read after the call. The process tests start real programs and check exit codes, or the
 * files those programs leave behind.
 */
#include "base/Platform.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Binary mode keeps the bytes as written. A file that cannot be opened yields an empty string, so
// a missing record shows up as a failed comparison.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(Messages, DefaultAnswerIsTheStylesDefaultButton) {
    struct Case {
        int style;
        int answer;
    };
    // A style is a sum: the low part picks the set of buttons, and adding 256 or 512 moves the
    // default to the second or third of them. Yes/No/Cancel + 256 therefore answers No and + 512
    // answers Cancel, while 1 + 256 lands on Cancel, the button after OK.
    const Case cases[] = {
        {kStyleError, kAnswerOk},
        {kStyleWarning, kAnswerOk},
        {kStyleInformation, kAnswerOk},
        {kStyleYesNo, kAnswerYes},
        {kStyleYesNoCancel, kAnswerYes},
        {kStyleYesNo + 256, kAnswerNo},
        {kStyleYesNoCancel + 256, kAnswerNo},
        {kStyleYesNoCancel + 512, kAnswerCancel},
        {0, kAnswerOk},
        {1, kAnswerOk},
        {1 + 256, kAnswerCancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultMessageAnswer(c.style), c.answer) << c.style;
}

TEST(Messages, HeadlessDefaultWritesToStandardErrorAndAnswers) {
    ResetPlatform();
    ResetMessageChannels();
    testing::internal::CaptureStderr();
    // \xE9 is one byte, an e with an acute accent in Latin-1; the expected output holds the two
    // bytes UTF-8 uses for it.
    const int answer = ShowMessage("Save changes to Caf\xE9?", "Orvalis", kStyleYesNoCancel);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, kAnswerYes);
    EXPECT_EQ(Messages().MessageAnswer, kAnswerYes);
    EXPECT_EQ(err, "Orvalis: Save changes to Caf\xC3\xA9?\n"); // UTF-8 on the terminal
    ResetMessageChannels();
}

TEST(Messages, ChannelGoesThroughTheInstalledService) {
    ScopedPlatform platform;
    // No differs from the Yes that this style gives by default, so the answer below can only have
    // come from the queue.
    platform.messages.QueueAnswer(kAnswerNo);
    MessageChannel& m = Messages();
    m.MessageText = "Delete the variable?";
    m.MessageTitle = "Design";
    m.MessageStyle = kStyleYesNo;
    // Without arguments ShowMessage takes text, title and style from the channel; with arguments
    // it stores them there first, as the second call shows.
    EXPECT_EQ(ShowMessage(), kAnswerNo);
    EXPECT_EQ(m.MessageAnswer, kAnswerNo);
    // The queue is used up: the style's default button.
    EXPECT_EQ(ShowMessage("Not found", "Find", kStyleInformation), kAnswerOk);
    EXPECT_EQ(m.MessageText, "Not found");
    ASSERT_EQ(platform.messages.Shown().size(), 2u);
    EXPECT_EQ(platform.messages.Shown()[0].text, "Delete the variable?");
    EXPECT_EQ(platform.messages.Shown()[0].title, "Design");
    EXPECT_EQ(platform.messages.Shown()[0].style, kStyleYesNo);
    EXPECT_EQ(platform.messages.Last().answer, kAnswerOk);

    // Gives the error channel something to lose: ResetMessageChannels has to clear it along with
    // the message channel.
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = "bad";
    ResetMessageChannels();
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_TRUE(Errors().ErrorMessage.empty());
    EXPECT_TRUE(Messages().MessageText.empty());
}

TEST(PlatformServicesTest, InstallKeepsUnsetMembersAndResetRestoresDefaults) {
    ResetPlatform();
    // A copy, so that the default pointers are still at hand for comparison after InstallPlatform
    // has changed the current set.
    const PlatformServices defaults = Platform();
    ASSERT_NE(defaults.clock, nullptr);
    ASSERT_NE(defaults.messages, nullptr);
    ASSERT_NE(defaults.busy, nullptr);
    ASSERT_NE(defaults.events, nullptr);
    ASSERT_NE(defaults.help, nullptr);
    ASSERT_NE(defaults.processes, nullptr);
    ASSERT_NE(defaults.clipboard, nullptr);
    ASSERT_NE(defaults.random, nullptr);
    ASSERT_NE(defaults.measurer, nullptr);

    MemoryClipboard clipboard;
    // Members left null mean "keep the current service"; only the clipboard is replaced.
    PlatformServices only;
    only.clipboard = &clipboard;
    InstallPlatform(only);
    EXPECT_EQ(Platform().clipboard, &clipboard);
    EXPECT_EQ(Platform().messages, defaults.messages);
    EXPECT_EQ(Platform().clock, defaults.clock);
    Platform().clipboard->SetText("pasted");
    EXPECT_EQ(clipboard.text, "pasted");

    ResetPlatform();
    EXPECT_EQ(Platform().clipboard, defaults.clipboard);
    Platform().clipboard->SetText("nowhere");
    EXPECT_EQ(Platform().clipboard->GetText(), ""); // headless: no clipboard

    // A 10-point character of the default measurer is 120 twips wide.
    EXPECT_DOUBLE_EQ(Platform().measurer->TextWidth("abc", FontSpec{}), 360.0);
}

TEST(PlatformServicesTest, HelpGoesToTheHelpFileAtTheContext) {
    ScopedPlatform platform;
    SetHelpFilePath("/usr/share/orvalis/help/Manual");
    ShowHelpContext(1250);
    ASSERT_EQ(platform.help.requests.size(), 1u);
    EXPECT_EQ(platform.help.requests[0].helpFile, "/usr/share/orvalis/help/Manual");
    EXPECT_EQ(platform.help.requests[0].contextNumber, 1250);
}

TEST(Random, SeededSequenceIsReproducible) {
    ResetPlatform();
    RandomSource& random = *Platform().random;
    // Reference values from an independent implementation of the same
    // generator (python3: splitmix64 seeding, xoshiro256**, (x >> 11) / 2**53).
    random.Seed(42);
    // Exact comparison is sound here: a 53-bit integer divided by 2**53 is a double without
    // rounding, and 17 significant digits are enough to name it.
    EXPECT_EQ(random.Next(), 0.08386297105988216);
    EXPECT_EQ(random.Next(), 0.3789802506626686);
    EXPECT_EQ(random.Next(), 0.6800434110281394);

    // ResetPlatform starts over from the default seed.
    ResetPlatform();
    // The values below belong to seed 0, so a changed default stops the build here instead of
    // showing up as unexplained numbers.
    static_assert(kDefaultRandomSeed == 0);
    EXPECT_EQ(Platform().random->Next(), 0.6012629994179048);
    EXPECT_EQ(Platform().random->Next(), 0.7477740925472398);
    EXPECT_EQ(Platform().random->Next(), 0.10301998939503632);
}

TEST(Random, UniformOnTheUnitInterval) {
    ResetPlatform();
    RandomSource& random = *Platform().random;
    random.Seed(20240115);
    constexpr int n = 100000;
    double sum = 0.0;
    int lowHalf = 0;
    for (int i = 0; i < n; ++i) {
        const double x = random.Next();
        // ASSERT ends the test at the first value out of range, where EXPECT could report up to
        // 100000 of them.
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        sum += x;
        lowHalf += x < 0.5;
    }
    // The mean of n uniforms has sd sqrt(1/12/n); R: sqrt(1/12/1e5) = 0.000912871.
    // Five of those either side of 0.5.
    EXPECT_NEAR(sum / n, 0.5, 5 * 0.000912871);
    // Values below 0.5: binomial sd sqrt(n/4); R: sqrt(1e5/4) = 158.1139.
    EXPECT_NEAR(lowHalf, n / 2, 5 * 158.1139);
    ResetPlatform();
}

TEST(SystemClock, AgreesWithTheCLibrary) {
    ResetPlatform();
    Clock& clock = *Platform().clock;
    const std::time_t before = std::time(nullptr);
    const LocalDateTime now = clock.Now();
    const double seconds = clock.SecondsSinceMidnight();
    tm t{};
    localtime_r(&before, &t);
    EXPECT_EQ(now.date.year, t.tm_year + 1900);
    EXPECT_EQ(now.date.month, t.tm_mon + 1);
    EXPECT_EQ(now.date.day, t.tm_mday);
    // Now() is cut to whole seconds and read first. At 10:00:05 this gives 36005, and the later
    // reading must lie from there up to, but not including, 36007.
    const double expected = now.hour * 3600.0 + now.minute * 60.0 + now.second;
    EXPECT_GE(seconds, expected);
    EXPECT_LT(seconds, expected + 2.0);
}

TEST(FakeClockTest, AdvancesAcrossMidnight) {
    FakeClock clock;
    clock.Set(LocalDateTime{CivilDate{2023, 12, 31}, 23, 59, 30}, 0.25);
    // 23:59:30 is 82800 + 3540 + 30 = 86370 seconds, plus the fraction 0.25. Advancing by 45 gives
    // 86415.25, which is 15.25 past the 86400 of a full day.
    EXPECT_DOUBLE_EQ(clock.SecondsSinceMidnight(), 86370.25);
    clock.Advance(45.0);
    const LocalDateTime now = clock.Now();
    EXPECT_EQ(now.date.year, 2024);
    EXPECT_EQ(now.date.month, 1);
    EXPECT_EQ(now.date.day, 1);
    EXPECT_EQ(now.hour, 0);
    EXPECT_EQ(now.minute, 0);
    EXPECT_EQ(now.second, 15);
    EXPECT_DOUBLE_EQ(clock.SecondsSinceMidnight(), 15.25);
}

TEST(Processes, RunAndWaitPassesAnArgumentVector) {
    ResetPlatform();
    TempDir dir;
    ProcessService& processes = *Platform().processes;
    // Characters a shell would act on reach the program untouched.
    const std::string odd = dir.File("a b;$(touch pwned) `x` 'q'.txt");
    EXPECT_EQ(processes.RunAndWait("touch", {odd}), 0);
    EXPECT_TRUE(std::filesystem::exists(odd));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // One entry means the name was not split at its spaces or semicolon, as that would have left
    // several files.
    EXPECT_EQ(dir.Entries().size(), 1u);

    EXPECT_EQ(processes.RunAndWait("true", {}), 0);
    EXPECT_EQ(processes.RunAndWait("false", {}), 1);
    EXPECT_EQ(processes.RunAndWait("/bin/sh", {"-c", "exit 7"}), 7);
    // The shell kills itself with signal 15; an end by signal is reported as 128 plus its number,
    // here 143.
    EXPECT_EQ(processes.RunAndWait("/bin/sh", {"-c", "kill -TERM $$"}), 128 + 15);
    // -1 stands for a program that could not be started, outside the 0 to 255 of an exit status.
    EXPECT_EQ(processes.RunAndWait("no-such-program-orvalis", {}), -1);
    EXPECT_EQ(processes.RunAndWait(dir.File("missing"), {}), -1);
    EXPECT_EQ(processes.RunAndWait("", {}), -1);
}

TEST(Processes, RunAndWaitLetsEventsThroughTwiceASecond) {
    ResetPlatform();
    CountingEventPump events;
    InstallPlatform(PlatformServices{.events = &events});
    ProcessService& processes = *Platform().processes;

    // A program that ends at once is over before the wait's second turn to
    // let events through, half a second on.
    EXPECT_EQ(processes.RunAndWait("true", {}), 0);
    EXPECT_LE(events.calls, 1) << "a program that ends at once costs no wait";

    events.calls = 0;
    // Turns fall at about 0, 0.5 and 1.0 seconds, so three are expected; the bounds leave one
    // either way for timing.
    EXPECT_EQ(processes.RunAndWait("sleep", {"1.2"}), 0);
    EXPECT_GE(events.calls, 2);
    EXPECT_LE(events.calls, 4);
    // The installed pointer refers to the local pump, so it must be dropped before the pump is
    // destroyed.
    ResetPlatform();
}

TEST(Processes, OpenDocumentGivesThePathAsOneArgument) {
    ResetPlatform();
    TempDir dir;
    // A stand-in xdg-open that records what it was given.
    const std::string script =
        dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/got\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    ScopedEnv path("PATH", dir.File("bin") + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

    EXPECT_TRUE(Platform().processes->OpenDocument("/tmp/My Results; rm -rf x.rtf"));
    // printf repeats its format for each argument, so the record is the argument count followed by
    // the arguments. Reading it straight away relies on the script having finished when
    // OpenDocument returns.
    EXPECT_EQ(ReadText(dir.File("bin/got")), "1|/tmp/My Results; rm -rf x.rtf|");
    EXPECT_TRUE(Platform().processes->OpenDocument("-report.txt"));
    // The leading "./" keeps a name that starts with a dash from being read as an option.
    EXPECT_EQ(ReadText(dir.File("bin/got")), "1|./-report.txt|");
    EXPECT_FALSE(Platform().processes->OpenDocument(""));
}
