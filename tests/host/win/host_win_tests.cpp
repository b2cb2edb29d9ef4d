// The Windows program's tests, run under wine: its text conversion and DPI
// arithmetic directly, and the program itself against the stub engine.
#include "utils.h"
#include "win32_window.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Shared by every test function; main prints both counts and returns 1 when any check failed.
int passed = 0;
int failed = 0;

// Counts a pass on equality; otherwise the if constexpr chain picks the printout by the type of
// actual. Strings are printed quoted, numbers such as DWORD or size_t through long long, and
// anything else, such as the registrar vector, only by its description.
template <typename A, typename B>
void expectEq(const A &actual, const B &expected, const std::string &what)
{
    if (actual == expected) {
        ++passed;
        return;
    }
    ++failed;
    if constexpr (std::is_convertible_v<A, std::string>)
        std::printf("FAILED: %s (got \"%s\")\n", what.c_str(), std::string(actual).c_str());
    else if constexpr (std::is_arithmetic_v<A>)
        std::printf("FAILED: %s (got %lld)\n", what.c_str(), static_cast<long long>(actual));
    else
        std::printf("FAILED: %s\n", what.c_str());
}

// Quotes the expected text so an empty expectation still shows in the test name, for example
// WideToUtf8 gives "".
std::string Show(const std::string &text)
{
    return "\"" + text + "\"";
}

// The test executable's own folder, found by cutting its module path at the last backslash.
// Ovrin.exe, report.txt and the no-engine copy are all placed relative to it.
std::wstring Folder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// What one run of the program left behind. exitCode starts at 0xFFFFFFFF, so a program that never
// started matches neither 0 nor 1.
struct Outcome
{
    DWORD exitCode = 0xFFFFFFFF;
    std::string errorText;
    // Each key=value line of the stub's report, where a repeated key keeps its last value.
    // Registrar lines all share one key and their order is checked, so they are collected in a
    // list instead.
    std::map<std::string, std::string> report;
    std::vector<std::string> registrars;
};

// Reads until ReadFile fails or returns 0 bytes, which on a pipe happens only after every write
// end is closed.
std::string ReadAll(HANDLE pipe)
{
    std::string text;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

// Runs exe with the arguments after its name, and the environment set for the stub.
Outcome Run(const std::wstring &exe, const std::wstring &arguments, const std::map<std::wstring, std::wstring> &env)
{
    // The stub appends to this file, so lines from an earlier run must be deleted first or they
    // would mix into this outcome.
    const std::wstring reportPath = Folder() + L"\\report.txt";
    DeleteFileW(reportPath.c_str());
    // Set in this process because CreateProcessW is given a null environment, so the child
    // inherits the variables. The extra variables are cleared again after the run.
    SetEnvironmentVariableW(L"OVRIN_STUB_REPORT", reportPath.c_str());
    for (const auto &[name, value] : env)
        SetEnvironmentVariableW(name.c_str(), value.c_str());

    // The pipe is made inheritable so the child gets the write end as its output; the read end is
    // then made non-inheritable so the child holds only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Standard output and standard error share one pipe, so errorText holds both streams together.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // The quoted exe path comes first, as a program's own name would; the argc check expects the
    // program to leave it out of the engine's arguments.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;

    Outcome outcome;
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        // Closing this copy of the write end lets ReadAll end once the child exits; if it stayed
        // open, the read would never see the end of the pipe.
        CloseHandle(writeEnd);
        writeEnd = nullptr;
        // A program still running after 30 s is killed with code 99, so the run yields an outcome
        // whose exit-code checks fail instead of hanging the tests.
        if (WaitForSingleObject(process.hProcess, 30000) == WAIT_TIMEOUT) {
            std::printf("the program did not end: %ls\n", arguments.c_str());
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        // Read only after the process has ended; its output is waiting in the pipe.
        outcome.errorText = ReadAll(readEnd);
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        std::printf("cannot start %ls\n", exe.c_str());
    }
    // Still open only when CreateProcessW failed, because the success branch closed it and set it
    // to null.
    if (writeEnd)
        CloseHandle(writeEnd);
    CloseHandle(readEnd);
    // A null value deletes the variable, so a setting such as OVRIN_STUB_DPI does not leak into
    // later runs.
    for (const auto &[name, value] : env)
        SetEnvironmentVariableW(name.c_str(), nullptr);

    // Each line is cut at its first '=' after CR and LF are trimmed. A line with no '=' becomes a
    // key with an empty value, so "destroyed" gives report["destroyed"] = "" and count is 1. A
    // line such as "registrar=FileDialogs" is appended to registrars instead.
    if (FILE *in = _wfopen(reportPath.c_str(), L"rb")) {
        char line[1024];
        while (std::fgets(line, sizeof line, in)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            const size_t equals = text.find('=');
            const std::string key = text.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
            if (key == "registrar")
                outcome.registrars.push_back(value);
            else
                outcome.report[key] = value;
        }
        std::fclose(in);
    }
    return outcome;
}

// Drops every CR, so an error line ending in "\r\n" compares equal to the expected "\n".
std::string Normalised(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// Null and empty input both give "". A valid surrogate pair becomes one four-byte sequence. A lone
// high or low surrogate anywhere empties the whole result, so "a", a lone surrogate and "b" give
// "" rather than "ab".
void WideToUtf8Converts()
{
    const std::wstring loneHigh = std::wstring(L"a") + wchar_t(0xD800) + L"b";
    const std::wstring loneLow = std::wstring(1, wchar_t(0xDC00));
    const std::wstring pair = std::wstring(L"x") + wchar_t(0xD83C) + wchar_t(0xDF89);
    const struct
    {
        const wchar_t *text;
        std::string utf8;
    } cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"plain", "plain"},
        {L"b c", "b c"},
        {L"Gr\u00fc\u00dfe \u65e5\u672c", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac"},
        {pair.c_str(), "x\xf0\x9f\x8e\x89"},
        {loneHigh.c_str(), ""},
        {loneLow.c_str(), ""},
    };
    for (const auto &c : cases)
        expectEq(WideToUtf8(c.text), c.utf8, "WideToUtf8 gives " + Show(c.utf8));

    // 40000 ASCII units give 32767 bytes, so the result is capped at that many units, one byte
    // each here.
    const std::wstring longText(40000, L'a');
    expectEq(WideToUtf8(longText.c_str()).size(), size_t(32767), "WideToUtf8 takes at most 32767 units");
}

// Each case is traced through Scale. At 168 DPI the scale is 1.75, so 10 becomes 17.5 and is cut
// to 17, while 1280 becomes 2240 and 720 becomes 1260. At 100 DPI, 1280 × 100 / 96 is 1333.33, cut
// to 1333.
void ScalingTruncatesTowardZero()
{
    const struct
    {
        unsigned dpi;
        int origin, width, height;
    } cases[] = {
        {96, 10, 1280, 720},
        {120, 12, 1600, 900},
        {144, 15, 1920, 1080},
        {100, 10, 1333, 750}, // 10.41, 1333.33, 750
        {168, 17, 2240, 1260}, // 17.5 is cut to 17
    };
    for (const auto &c : cases) {
        // 96 DPI is scale 1.0, the value the stub reports when OVRIN_STUB_DPI is unset.
        const double scale = c.dpi / 96.0;
        const std::string at = " at " + std::to_string(c.dpi) + " DPI";
        expectEq(Win32Window::Scale(10, scale), c.origin, "origin" + at);
        expectEq(Win32Window::Scale(1280, scale), c.width, "width" + at);
        expectEq(Win32Window::Scale(720, scale), c.height, "height" + at);
    }
}

// One full run against the stub engine; everything checked here comes from the report lines the
// stub writes during that single run.
void PassesArgumentsAndShowsOnTheFirstFrame()
{
    // The stub joins the engine's argv with '|', so "a|b c|d" shows the quoted "b c" arrived as
    // one argument.
    Outcome run = Run(Folder() + L"\\Ovrin.exe", L"a \"b c\" d", {});
    expectEq(run.exitCode, DWORD(0), "ends with 0 when the window is destroyed");
    expectEq(run.report["args"], std::string("a|b c|d"),
             "three arguments, the quoted one whole");
    expectEq(run.report["argc"], std::string("3"), "the program name is not passed");
    expectEq(run.report["option3"], std::string("2"), "the fourth engine option");
    expectEq(run.report["view-size"].empty(), false, "the view is made with the client size");
    expectEq(run.report["hidden-before-frame"], std::string("1"), "hidden until the first frame");
    expectEq(run.report["visible"], std::string("1"), "shown on the first frame");
    expectEq(run.report["show"], std::to_string(SW_SHOWNORMAL), "shown normal");
    expectEq(run.report["title"], std::string("Ovrin"), "title");
    // At 96 DPI the origin is 10 and the size 1280×720, so right is 10 + 1280 = 1290 and bottom is
    // 10 + 720 = 730.
    expectEq(run.report["rect"], std::string("10,10,1290,730"), "place and size at 96 DPI");
    expectEq(run.report["view-parent"], std::string("1"), "the view is the window's child");
    expectEq(run.report["view-fills-client"], std::string("1"), "the view fills the client area");
    expectEq(run.report["view-follows"], std::string("1"), "the view follows a resize");
    // The stub sends WM_DPICHANGED with the suggested rectangle 100,80 to 1600,980; the window
    // must take exactly that rectangle.
    expectEq(run.report["dpi-changed-rect"], std::string("100,80,1600,980"),
             "a DPI change moves the window to the suggested rectangle");
    expectEq(run.report["dpi-changed-view-follows"], std::string("1"), "the view follows a DPI change");
    expectEq(run.report["font-reloads"], std::string("1"), "a font change reaches the engine");
    // 1234 is the result the stub's message hook returns for its one handled message, so this
    // checks that the window passes the engine's answer back.
    expectEq(run.report["handled"], std::string("1234"), "the engine answers the messages it handles");
    expectEq(run.report.count("destroyed"), size_t(1), "the engine is released with the window");
    // Registrar lines are written when the stub's Publish runs, so the list records the order of
    // those calls.
    expectEq(run.registrars,
             std::vector<std::string>{"WebViewWindows", "FileDialogs", "AnalyticsCore", "SecureStorage", "ScreenInfo",
                                      "UrlLauncher", "WindowManager", "BringToFront"},
             "plug-ins registered in order");
}

// The expected "x||y" with argc 3 means the bad argument becomes empty but keeps its place, and
// its neighbours are unchanged.
void AnUnpairedSurrogateArrivesEmpty()
{
    std::wstring arguments = L"x ";
    arguments += wchar_t(0xD800);
    arguments += L" y";
    Outcome run = Run(Folder() + L"\\Ovrin.exe", arguments, {});
    expectEq(run.report["args"], std::string("x||y"), "an unpaired surrogate becomes an empty argument");
    expectEq(run.report["argc"], std::string("3"), "in its place");
}

// At 120 DPI the scale is 1.25, giving origin 12, size 1600×900 and rect 12,12,1612,912. At 144
// DPI it is 1.5, giving 15, 1920×1080 and rect 15,15,1935,1095.
void ScalesToTheMonitorsDpi()
{
    const struct
    {
        const wchar_t *dpi;
        const char *rect;
    } cases[] = {
        {L"120", "12,12,1612,912"},
        {L"144", "15,15,1935,1095"},
    };
    for (const auto &c : cases) {
        // The stub answers every monitor DPI query with this value.
        Outcome run = Run(Folder() + L"\\Ovrin.exe", L"", {{L"OVRIN_STUB_DPI", c.dpi}});
        expectEq(run.report["rect"], std::string(c.rect), "place and size at " + WideToUtf8(c.dpi) + " DPI");
        expectEq(run.exitCode, DWORD(0), "ends with 0 at " + WideToUtf8(c.dpi) + " DPI");
    }
}

// Two ways for the view not to exist: no engine library next to the executable, or a stub told to
// refuse the view. Both must end the same way.
void FailsWhenThereIsNoView()
{
    // A copy of the program in a folder without data\app.so.
    const std::wstring lonely = Folder() + L"\\no-engine";
    // CreateDirectoryW just fails if the folder is left from an earlier run, and CopyFileW with
    // FALSE overwrites the old copy.
    CreateDirectoryW(lonely.c_str(), nullptr);
    CopyFileW((Folder() + L"\\Ovrin.exe").c_str(), (lonely + L"\\Ovrin.exe").c_str(), FALSE);

    const struct
    {
        const char *what;
        std::wstring exe;
        std::map<std::wstring, std::wstring> env;
    } cases[] = {
        {"no engine library", lonely + L"\\Ovrin.exe", {}},
        {"the view fails", Folder() + L"\\Ovrin.exe", {{L"OVRIN_STUB_FAIL_VIEW", L"1"}}},
    };
    for (const auto &c : cases) {
        Outcome run = Run(c.exe, L"a", c.env);
        // In both cases the program must exit with 1 and write exactly one line. No "visible" line
        // means the stub's FirstFrame never ran.
        expectEq(run.exitCode, DWORD(1), std::string(c.what) + ": exit code 1");
        expectEq(Normalised(run.errorText), std::string("Failed to create view controller.\n"),
                 std::string(c.what) + ": one line on the error stream");
        expectEq(run.report.count("visible"), size_t(0), std::string(c.what) + ": never shown");
    }
}

} // namespace

// The runs share report.txt and the process environment, so the tests run one after another in
// this order.
int main()
{
    WideToUtf8Converts();
    ScalingTruncatesTowardZero();
    PassesArgumentsAndShowsOnTheFirstFrame();
    AnUnpairedSurrogateArrivesEmpty();
    ScalesToTheMonitorsDpi();
    FailsWhenThereIsNoView();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
