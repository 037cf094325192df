// Runs mivora_suite.exe against the fake engine and reads what the engine was given.

#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// What one run of the host left behind. A default object stands for a process that never started.
struct HostRun {
    // Stays at this value when the process could not be started, so a check for exit code 0 or 1
    // fails.
    DWORD exitCode = STILL_ACTIVE;
    ULONGLONG endedAt = 0; // GetTickCount64 when the process was seen ended
    std::vector<std::string> record;
    std::string output; // standard output and error

    // Milliseconds from the fake engine's close request to the process's end; -1 without a close request.
    long long CloseToEndMs() const
    {
        // The two times come from different processes but can be subtracted, because
        // GetTickCount64 counts from the system's start for all of them.
        const long long close = TimeOf("close at ");
        return close < 0 ? -1 : static_cast<long long>(endedAt) - close;
    }

    // The GetTickCount64 time of the one line "<prefix><time>"; -1 without one.
    long long TimeOf(std::string_view prefix) const
    {
        // A repeated line gives -1 just like a missing one, so an ambiguous time is never used.
        // "close at 5000" with the prefix "close at " gives 5000.
        const std::vector<std::string> lines = LinesStartingWith(prefix);
        return lines.size() == 1 ? std::stoll(lines.front().substr(prefix.size())) : -1;
    }

    std::vector<std::string> LinesStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : record)
            if (line.starts_with(prefix))
                lines.push_back(line);
        return lines;
    }
};

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring Quoted(std::wstring_view argument)
{
    std::wstring out = L"\"";
    // Length of the current run of backslashes. They are held back because their number in the
    // output depends on the character after them.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the held backslashes are doubled and one more escapes the quote, so one
        // backslash and a quote become three backslashes and a quote. Before other characters they
        // stay as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out += c;
        backslashes = 0;
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
    // escape that quote and the next argument would run into this one.
    out.append(backslashes * 2, L'\\');
    return out + L'"';
}

// Must spell bytes exactly as the fake engine does, since the two texts are compared: "hi" is 6869
// on both sides. Hex keeps each argument on one line of the record whatever bytes it holds.
std::string Hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class HostProgram : public testing::Test {
protected:
    using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

    // Runs the host in `programFolder` with the current directory elsewhere, closing it after its first frame.
    HostRun Run(const std::vector<std::wstring>& arguments, const Environment& environment = {},
        const std::wstring& programFolder = BuildFolder(), const std::wstring& currentFolder = {})
    {
        // The fake engine appends to its record, so each run needs a file of its own. The counter
        // is raised here and the output file below uses the same number.
        const std::wstring record = scratch_.Path() + L"\\record-" + std::to_wstring(++runs_) + L".txt";
        // Lists each setting a test may change, with its default: close after the first frame,
        // report 96 dpi, no failure and no hang. An empty value means the variable is removed.
        Environment settings = {{L"MIVORA_FAKE_ENGINE_RECORD", record}, {L"MIVORA_FAKE_CLOSE", L"1"},
            {L"MIVORA_FAKE_DPI", L"96"}, {L"MIVORA_FAKE_FAIL", L""}, {L"MIVORA_FAKE_STUCK_CLOSE", L""},
            {L"MIVORA_FAKE_STUCK_EXIT", L""}, {L"MIVORA_FAKE_BUSY_CLOSE", L""}};
        // Only names already in `settings` are replaced; a name that is not listed there has no
        // effect, so a new setting must be added to the defaults first.
        for (const auto& setting : environment)
            for (auto& current : settings)
                if (current.first == setting.first)
                    current.second = setting.second;
        // The host is started without an environment block of its own and inherits this process's
        // variables, so they must be set before CreateProcessW.
        for (const auto& [name, value] : settings)
            ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());

        std::wstring commandLine = Quoted(programFolder + L"\\mivora_suite.exe");
        for (const std::wstring& argument : arguments)
            commandLine += L' ' + Quoted(argument);
        const std::wstring current = currentFolder.empty() ? scratch_.Path() : currentFolder;

        const std::wstring outputPath = scratch_.Path() + L"\\output-" + std::to_wstring(runs_) + L".txt";
        // The output handle must be inheritable, and CreateProcessW must be told to pass handles
        // on, or the host could not write to the file.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE output = ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

        HostRun run;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = output;
        startup.hStdError = output;
        PROCESS_INFORMATION process{};
        // No program name is passed, so it is taken from the quoted start of the command line.
        // CreateProcessW may write into that text, hence the modifiable buffer.
        const BOOL started = ::CreateProcessW(
            nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, current.c_str(), &startup, &process);
        ::CloseHandle(output);
        // The host has its own copy by now. Removing the variables keeps this run's settings out
        // of later runs and out of this process.
        for (const auto& setting : settings)
            ::SetEnvironmentVariableW(setting.first.c_str(), nullptr);
        EXPECT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
        if (!started)
            return run;
        // A host that hangs is ended with 99, a code no test expects, so the test run goes on and
        // no process is left holding the files.
        if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the host did not end within 30 s";
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, 5000);
        }
        // Taken straight after the wait, so that reading the files does not count toward the time
        // the close took.
        run.endedAt = ::GetTickCount64();
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);

        std::ifstream file(record.c_str(), std::ios::binary);
        for (std::string line; std::getline(file, line);)
            run.record.push_back(line);
        std::ifstream outputFile(outputPath.c_str(), std::ios::binary);
        run.output.assign(std::istreambuf_iterator<char>(outputFile), std::istreambuf_iterator<char>());
        return run;
    }

    // A program folder of its own holding the host and, when asked, the engine and plugins.
    std::wstring ProgramCopy(bool withEngine, std::initializer_list<const wchar_t*> pluginFiles = {})
    {
        const std::wstring folder = scratch_.Subfolder(L"program" + std::to_wstring(++copies_));
        const std::wstring build = BuildFolder();
        EXPECT_TRUE(
            ::CopyFileW((build + L"\\mivora_suite.exe").c_str(), (folder + L"\\mivora_suite.exe").c_str(), FALSE));
        if (withEngine) {
            EXPECT_TRUE(::CopyFileW(
                (build + L"\\mivora_engine.dll").c_str(), (folder + L"\\mivora_engine.dll").c_str(), FALSE));
        }
        // One library serves as every plugin: it exports all the registration functions and
        // records the file name it was loaded under, which shows which copy the host used.
        for (const wchar_t* plugin : pluginFiles) {
            EXPECT_TRUE(::CopyFileW((build + L"\\fake_plugin.dll").c_str(), (folder + L'\\' + plugin).c_str(), FALSE));
        }
        return folder;
    }

    TemporaryFolder scratch_;
    int runs_ = 0;
    int copies_ = 0;
};

TEST_F(HostProgram, RevealsTheWindowOnTheFirstFrameAndEndsWithZeroWhenClosed)
{
    const HostRun run = Run({});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.LinesStartingWith("awareness "), std::vector<std::string>{"awareness per-monitor"});

    // The events that matter, in the order they must come.
    const std::vector<std::string> expected
        = {"create", "redraw", "frame visible=0", "revealed visible=1", "fonts", "destroy"};
    // Index of the next event to look for. It moves only when a line starts with that event, so
    // other lines may lie between, but an event that comes too early is not counted and the search
    // stops short.
    std::size_t next = 0;
    for (const std::string& line : run.record)
        if (next < expected.size() && line.starts_with(expected[next]))
            ++next;
    EXPECT_EQ(next, expected.size()) << "stopped before \"" << (next < expected.size() ? expected[next] : "") << "\"\n"
                                     << testing::PrintToString(run.record);
}

TEST_F(HostProgram, GivesTheEngineTheArgumentsInUtf8WithoutTheProgramName)
{
    const std::vector<std::pair<std::wstring, std::string>> arguments = {
        {L"plain", "plain"},
        {L"two words", "two words"},
        {L"", ""},
        {L"h\u00e9llo w\u00f6rld", Bytes(u8"h\u00e9llo w\u00f6rld")},
        {L"\u65e5\u672c\u8a9e", Bytes(u8"\u65e5\u672c\u8a9e")},
        {L"\U0001F600", Bytes(u8"\U0001F600")},
        {L"say \"hi\"", "say \"hi\""},
        {L"C:\\folder with space\\", "C:\\folder with space\\"},
        {L"tab\there", "tab\there"},
    };
    std::vector<std::wstring> commandLine;
    std::vector<std::string> expected;
    for (const auto& [wide, utf8] : arguments) {
        commandLine.push_back(wide);
        expected.push_back("argument " + Hex(utf8));
    }

    const HostRun run = Run(commandLine);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.LinesStartingWith("argument "), expected);
    // The fake engine writes nothing after "entry " when the entry point is null or empty, so this
    // shows that the host names none.
    EXPECT_EQ(run.LinesStartingWith("entry "), std::vector<std::string>{"entry "});
}

TEST_F(HostProgram, FindsTheDataFolderBesideItselfNotInTheCurrentDirectory)
{
    const std::wstring program = ProgramCopy(true);
    // The current directory is the build folder on purpose: a path built from it would not start
    // with the copy's folder and would fail the comparisons below.
    const HostRun run = Run({}, {}, program, BuildFolder());
    ASSERT_EQ(run.exitCode, 0u);

    const std::vector<std::pair<std::string, std::wstring>> paths = {
        {"assets ", program + L"\\data\\assets"},
        {"icu ", program + L"\\data\\icudtl.dat"},
        {"library ", program + L"\\data\\app.so"},
    };
    for (const auto& [prefix, path] : paths) {
        const auto lines = run.LinesStartingWith(prefix);
        ASSERT_EQ(lines.size(), 1u) << prefix;
        EXPECT_EQ(FromUtf8(std::string_view(lines[0]).substr(prefix.size())), path) << prefix;
    }
}

TEST_F(HostProgram, RegistersThePluginsInTheirFixedOrderAndLeavesOutMissingLibraries)
{
    // Every plugin library but printing's.
    const std::wstring program = ProgramCopy(true,
        {L"mivora_plugin_audio_player.dll", L"mivora_plugin_connectivity.dll", L"mivora_plugin_image_compress.dll",
            L"mivora_plugin_url_launcher.dll"});
    const HostRun run = Run({}, {}, program);
    EXPECT_EQ(run.exitCode, 0u);

    // A "plugin" line comes from the engine's registration call and a "registered" line from the
    // library's function it runs. The two identity plugins have no library in this folder and so
    // only the first kind.
    const std::vector<std::string> expected = {
        "plugin audio_player",
        "registered mivora_plugin_audio_player.dll RegisterAudioPlayerPlugin",
        "plugin connectivity",
        "registered mivora_plugin_connectivity.dll RegisterConnectivityPlugin",
        "plugin identity_auth",
        "plugin identity_core",
        "plugin image_compress",
        "registered mivora_plugin_image_compress.dll RegisterImageCompressPlugin",
        "plugin url_launcher",
        "registered mivora_plugin_url_launcher.dll RegisterUrlLauncherPlugin",
    };
    std::vector<std::string> plugins;
    for (const std::string& line : run.record)
        if (line.starts_with("plugin ") || line.starts_with("registered "))
            plugins.push_back(line);
    EXPECT_EQ(plugins, expected);
    // The missing library is reported in the output, while the exit code above shows that the host
    // still runs to its normal end.
    EXPECT_NE(run.output.find("plugin printing not available"), std::string::npos) << run.output;
}

struct ScaledWindow {
    unsigned dpi;
    std::string window;
};

void PrintTo(const ScaledWindow& scaled, std::ostream* out)
{
    *out << scaled.dpi << " dpi";
}

class HostDpi : public HostProgram, public testing::WithParamInterface<ScaledWindow> { };

TEST_P(HostDpi, OpensAtOriginAndSizeScaledByTheMonitorDpi)
{
    const HostRun run = Run({}, {{L"MIVORA_FAKE_DPI", std::to_wstring(GetParam().dpi)}});
    EXPECT_EQ(run.exitCode, 0u);
    // Comparing the whole list also checks that the host asks for the DPI only once.
    EXPECT_EQ(run.LinesStartingWith("dpi "), std::vector<std::string>{"dpi " + std::to_string(GetParam().dpi)});
    const auto frames = run.LinesStartingWith("frame ");
    ASSERT_EQ(frames.size(), 1u);
    // The spaces on both sides make the rectangle match as a whole, so a height of 720 is not
    // found inside 7200.
    EXPECT_NE(frames[0].find(" window=" + GetParam().window + " "), std::string::npos) << frames[0];

    // The engine's view was made for the client area and fills it.
    const auto creates = run.LinesStartingWith("create ");
    ASSERT_EQ(creates.size(), 1u);
    int width = 0;
    int height = 0;
    // Skips the seven characters of "create " and reads the two numbers after it.
    std::istringstream(creates[0].substr(7)) >> width >> height;
    EXPECT_GT(width, 0);
    EXPECT_NE(frames[0].find(" view=0,0," + std::to_string(width) + "," + std::to_string(height)), std::string::npos)
        << frames[0];
}

// Origin 10,10 and size 1280x720 are scaled by dpi / 96: at 120 dpi the factor is 1.25, giving 12
// (from 12.5), 1600 and 900. The lambda names the cases by DPI.
INSTANTIATE_TEST_SUITE_P(Monitors, HostDpi,
    testing::Values(
        ScaledWindow{96, "10,10,1280,720"}, ScaledWindow{120, "12,12,1600,900"}, ScaledWindow{144, "15,15,1920,1080"}),
    [](const auto& info) { return "dpi" + std::to_string(info.param.dpi); });

struct FailedStart {
    const char* name;
    const wchar_t* engineFailure; // what the fake engine refuses
    bool withEngine;
    // Set only for the entry failure, which the fake engine raises on the first redraw; the other
    // failures end the start before a plugin is registered.
    bool pluginsRegistered = false; // the failure comes after the plugins were registered
};

void PrintTo(const FailedStart& start, std::ostream* out)
{
    *out << start.name;
}

class HostFailure : public HostProgram, public testing::WithParamInterface<FailedStart> { };

TEST_P(HostFailure, EndsWithOneAndNeverShowsTheWindow)
{
    const std::wstring program = ProgramCopy(GetParam().withEngine);
    const HostRun run = Run({}, {{L"MIVORA_FAKE_FAIL", GetParam().engineFailure}}, program);
    EXPECT_EQ(run.exitCode, 1u);
    // The fake engine writes a "frame" line when its first frame is drawn, so none means the start
    // never got that far.
    EXPECT_TRUE(run.LinesStartingWith("frame ").empty());
    EXPECT_EQ(run.LinesStartingWith("plugin ").empty(), !GetParam().pluginsRegistered);
}

// The last case needs no setting for the fake engine: its program folder simply lacks the engine
// library.
INSTANTIATE_TEST_SUITE_P(Starts, HostFailure,
    testing::Values(FailedStart{"NoViewController", L"controller", true}, FailedStart{"NoView", L"view", true},
        FailedStart{"EntryFails", L"entry", true, true}, FailedStart{"NoEngineLibrary", L"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A close ends the program with 0 within 1.5 s of the close request whatever then hangs: the engine's teardown
// waiting on what is in flight (a worker, a plugin's thread), or a library's own teardown at the process's end,
// which runs after the system has stopped every other thread and can wait for one of them without end (seen
// under Wine).
struct StuckClose {
    const char* name;
    const wchar_t* setting; // the fake engine's setting that makes it hang
};

void PrintTo(const StuckClose& close, std::ostream* out)
{
    *out << close.name;
}

class HostClose : public HostProgram, public testing::WithParamInterface<StuckClose> { };

TEST_P(HostClose, EndsWithZeroWithinOneAndAHalfSecondsOfTheCloseRequest)
{
    // The default close after the first frame stays on; the parameter adds only the hang that
    // follows it.
    const HostRun run = Run({}, {{GetParam().setting, L"1"}});
    EXPECT_EQ(run.exitCode, 0u);
    // Written before the engine's teardown can hang, so it shows in both cases that the host began
    // releasing the view controller.
    EXPECT_EQ(run.LinesStartingWith("destroy").size(), 1u) << testing::PrintToString(run.record);
    // Without a close request the time is -1, which would pass the upper limit below, so this
    // check has to come first.
    EXPECT_GE(run.CloseToEndMs(), 0) << testing::PrintToString(run.record);
    EXPECT_LT(run.CloseToEndMs(), 1500);
}

// The engine's thread busy for 3 s (a page being built as replies arrive) when the close comes, and its teardown
// then hangs: the close's time counts from the request, so once the thread takes the close late, the window goes
// and the program ends with 0 at once instead of a whole limit later.
TEST_F(HostProgram, ClosedWhileTheEngineIsBusyEndsOnceTheCloseIsTaken)
{
    // The usual close is turned off because the busy case sends its own; two "close at" lines
    // would make TimeOf give -1.
    const HostRun run
        = Run({}, {{L"MIVORA_FAKE_CLOSE", L""}, {L"MIVORA_FAKE_BUSY_CLOSE", L"1"}, {L"MIVORA_FAKE_STUCK_CLOSE", L"1"}});
    EXPECT_EQ(run.exitCode, 0u);
    const long long close = run.TimeOf("close at ");
    const long long hidden = run.TimeOf("hidden at ");
    const long long busyDone = run.TimeOf("busy done at ");
    ASSERT_GE(close, 0) << testing::PrintToString(run.record);
    ASSERT_GE(busyDone, 0) << testing::PrintToString(run.record);
    // The "hidden" line comes from a thread that polls the window every 5 ms, and the process may
    // end before it is written. The time is checked only when it is there.
    if (hidden >= 0) {
        EXPECT_LT(hidden - busyDone, 300);
    }
    // The request is made about 100 ms into the 3000 ms of work, so it is some 2900 ms old when
    // the thread is free again. A limit counted from that later moment would overrun these 500 ms.
    EXPECT_LT(static_cast<long long>(run.endedAt) - busyDone, 500);
}

INSTANTIATE_TEST_SUITE_P(Hangs, HostClose,
    testing::Values(StuckClose{"EnginesTeardown", L"MIVORA_FAKE_STUCK_CLOSE"},
        StuckClose{"LibraryTeardownAtTheEnd", L"MIVORA_FAKE_STUCK_EXIT"}),
    [](const auto& info) { return std::string(info.param.name); });

// Wine's own system DPI, as a user would set it, instead of the fake engine's.
class SystemDpi : public HostProgram { };

TEST_F(SystemDpi, FollowsWinesLogPixels)
{
    ScopedUserDword logPixels(L"Control Panel\\Desktop", L"LogPixels");
    logPixels.Write(144);
    // With the setting removed the fake engine asks the system for the monitor's DPI. 144 / 96 is
    // 1.5, so 10 becomes 15 and 1280x720 becomes 1920x1080.
    const HostRun run = Run({}, {{L"MIVORA_FAKE_DPI", L""}});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.LinesStartingWith("dpi "), std::vector<std::string>{"dpi 144"});
    const auto frames = run.LinesStartingWith("frame ");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find(" window=15,15,1920,1080 "), std::string::npos) << frames[0];
}

} // namespace
