// Writes a given number of bytes of console-like text lines, alternating between standard error
// and standard output, so a runner that merges both streams can be measured without FFmpeg.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Writes everything, riding over short writes and signals.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_chatter BYTES\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long total = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "bench_chatter: BYTES must be a number\n");
        return 2;
    }

    // About 80 characters, shaped like FFmpeg's progress lines.
    const std::string line =
        "frame=  512 fps=128 q=-0.0 size=    1024kB time=00:00:20.48 bitrate= 409.6kbits/s\n";
    // A few lines per write: FFmpeg also writes in small pieces, not in large blocks.
    std::string block;
    for (int i = 0; i < 4; ++i)
        block += line;

    unsigned long long left = total;
    bool toError = true;
    while (left > 0) {
        const size_t size = left < block.size() ? static_cast<size_t>(left) : block.size();
        if (!WriteAll(toError ? STDERR_FILENO : STDOUT_FILENO, block.data(), size))
            return 1;
        left -= size;
        toError = !toError;
    }
    return 0;
}
