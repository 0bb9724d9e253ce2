// tonewright.com, the console form of the program, which lies beside tonewright.exe.
//
// tonewright.exe has a window, and a console prompt does not wait for such a program. Typed as
// "tonewright" in a console, Windows takes tonewright.com first (.COM comes before .EXE in
// PATHEXT): it starts tonewright.exe with the same arguments and standard streams, waits for it
// and ends with its exit code, so that "tonewright --convert ..." is a console command like any
// other: the prompt waits, and %ERRORLEVEL% is the program's. tonewright.exe joins this
// console, so Ctrl+C reaches it as well as this launcher, which lets it stop in its own time.

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

// The command line after the program's own name, as it was typed: the arguments pass on
// exactly, whatever their quoting.
const wchar_t* argumentsAfterProgramName(const wchar_t* line)
{
    // Windows' rule for the first argument: up to the closing quote when it starts with one,
    // else up to the first blank.
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

// Ctrl+C and Ctrl+Break are the program's to answer: this waits for it to end. Closing the
// console ends this launcher once the program has ended, or once Windows stops waiting.
HANDLE g_program = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && g_program)
        ::WaitForSingleObject(g_program, INFINITE);
    return TRUE;
}

std::wstring systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message;
}

} // namespace

int main()
{
    std::wstring program(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
    if (length == 0 || length >= program.size()) {
        std::fwprintf(stderr, L"tonewright: %ls\n", systemMessage(::GetLastError()).c_str());
        return 1;
    }
    program.resize(length);
    const size_t dot = program.find_last_of(L'.');
    if (dot == std::wstring::npos || dot < program.find_last_of(L'\\'))
        program += L".exe";
    else
        program.replace(dot, std::wstring::npos, L".exe");

    std::wstring command = L"\"" + program + L"\"";
    if (const wchar_t* arguments = argumentsAfterProgramName(::GetCommandLineW()); *arguments)
        command += std::wstring(L" ") + arguments;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    // A handler is not inherited, unlike the flag that ignores Ctrl+C.
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &started)) {
        std::fwprintf(stderr, L"tonewright: cannot start %ls: %ls\n", program.c_str(),
                      systemMessage(::GetLastError()).c_str());
        return 1;
    }
    ::CloseHandle(started.hThread);
    g_program = started.hProcess;
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(started.hProcess, &exitCode);
    return int(exitCode);
}
