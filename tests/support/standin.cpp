// A stand-in for a console program (FFmpeg, most often) in the Windows tests, where no shell
// script can play one. Copied under the name it plays ("ffmpeg.exe"), it reads what to do from
// the file of the same name ending in ".steps" beside it, one step a line:
//
//   write N           N zero bytes into the file named by the last argument
//   copy FILE [PART]  FILE into the last argument's file; PART (0.4) copies only its beginning
//   out TEXT          TEXT on standard output, err TEXT on standard error, written at once;
//                     \n \r \t \\ and octal \NNN stand for bytes, $last for the last argument,
//                     $name for its file name, $size for the size of its file
//   numbers N WIDTH   the numbers 0 to N-1, each on a line of its own, padded with zeros
//   pwd               the working folder, on a line
//   read              reads from standard input and says "read:0", or "read:1" when there
//                     was nothing to read
//   touch FILE        makes FILE, to note that the program started
//   note FILE         adds the last argument to FILE, on a line of its own
//   sleep MS          waits that many milliseconds
//   exit N            ends with exit status N
//   crash             ends the way a crashed program does
//   run PROGRAM       hands over to PROGRAM (a full path) with the same arguments, and ends
//                     with its status
//
// After the last step it ends with status 0. Built with the C++ library linked in, so that it
// starts wherever it is copied, whatever the search path.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::wstring wide(const std::string& text)
{
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

std::string utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string result(size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr,
                          nullptr);
    return result;
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "stand-in: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(125);
}

std::string readAll(const std::wstring& path)
{
    FILE* in = ::_wfopen(path.c_str(), L"rb");
    if (!in)
        fail("cannot read " + utf8(path));
    std::string bytes;
    char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.append(block, got);
    std::fclose(in);
    return bytes;
}

void writeAll(const std::wstring& path, const std::string& bytes)
{
    FILE* out = ::_wfopen(path.c_str(), L"wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0)
        fail("cannot write " + utf8(path));
}

long long sizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The text of an "out" or "err" step as bytes.
std::string expand(const std::string& text, const std::wstring& last)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        if (c >= '0' && c <= '7') {
            int value = 0;
            for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                 ++digits, ++i)
                value = value * 8 + (text[i] - '0');
            --i;
            bytes += char(value);
        } else {
            bytes += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    const size_t slash = last.find_last_of(L"\\/");
    replaceAll(bytes, "$size", std::to_string(sizeOf(last)));
    replaceAll(bytes, "$name", utf8(slash == std::wstring::npos ? last : last.substr(slash + 1)));
    replaceAll(bytes, "$last", utf8(last));
    return bytes;
}

void say(FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// What follows the program's own name on its command line, exactly as it came.
std::wstring argumentsAsGiven()
{
    const wchar_t* line = ::GetCommandLineW();
    if (*line == L'"') {
        for (++line; *line && *line != L'"'; ++line) {
        }
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    return line;
}

[[noreturn]] void handOver(const std::wstring& program)
{
    std::wstring command = L"\"" + program + L"\"" + argumentsAsGiven();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process))
        fail("cannot start " + utf8(program));
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    // A crash's status is passed on as it is, so that it still looks like one.
    ::ExitProcess(status);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Bytes go out as the steps say, line ends included.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const std::wstring last = argc > 1 ? argv[argc - 1] : std::wstring();
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    const size_t dot = self.find_last_of(L'.');
    std::istringstream steps(readAll(self.substr(0, dot) + L".steps"));

    std::string line;
    while (std::getline(steps, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t blank = line.find(' ');
        const std::string step = line.substr(0, blank);
        const std::string rest =
            blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (step.empty()) {
            continue;
        } else if (step == "write") {
            writeAll(last, std::string(size_t(std::stoll(rest)), '\0'));
        } else if (step == "copy") {
            std::string file = rest;
            double part = 1;
            const size_t space = rest.rfind(' ');
            if (space != std::string::npos &&
                rest.find_first_not_of("0123456789.", space + 1) == std::string::npos) {
                file = rest.substr(0, space);
                part = std::stod(rest.substr(space + 1));
            }
            const std::string bytes = readAll(wide(file));
            writeAll(last, bytes.substr(0, size_t(double(bytes.size()) * part)));
        } else if (step == "out" || step == "err") {
            say(step == "out" ? stdout : stderr, expand(rest, last));
        } else if (step == "numbers") {
            std::istringstream words(rest);
            int count = 0;
            int width = 0;
            words >> count >> width;
            for (int i = 0; i < count; ++i) {
                std::printf("%0*d\n", width, i);
                std::fflush(stdout);
            }
        } else if (step == "pwd") {
            std::wstring folder(MAX_PATH, L'\0');
            folder.resize(::GetCurrentDirectoryW(DWORD(folder.size()), folder.data()));
            say(stdout, utf8(folder) + "\n");
        } else if (step == "read") {
            char c = 0;
            DWORD got = 0;
            const bool read =
                ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1;
            say(stdout, read ? "read:0\n" : "read:1\n");
        } else if (step == "touch") {
            writeAll(wide(rest), std::string());
        } else if (step == "note") {
            FILE* notes = ::_wfopen(wide(rest).c_str(), L"ab");
            if (!notes)
                fail("cannot write " + rest);
            say(notes, utf8(last) + "\n");
            std::fclose(notes);
        } else if (step == "sleep") {
            ::Sleep(DWORD(std::stoul(rest)));
        } else if (step == "exit") {
            return std::stoi(rest);
        } else if (step == "crash") {
            // An access violation's status: what a program that crashed ends with.
            ::TerminateProcess(::GetCurrentProcess(), 0xC0000005u);
        } else if (step == "run") {
            handOver(wide(rest));
        } else {
            fail("no such step: " + line);
        }
    }
    return 0;
}
