#pragma once

// What every fuzz target shares: a check that holds in any build, and a scratch file for the
// readers that only take a file.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// assert() is gone in release builds, where the test suite replays the corpus, so a broken
// invariant aborts here in every build.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? void() : fuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] inline void fuzzCheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

inline QString fromBytes(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file of the given name in a folder of this process's own, holding the bytes.
inline QString writeScratchFile(const QString& name, const QByteArray& bytes)
{
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString path = folder.filePath(name);
    // A new file each time: ext4 writes a file out to disk when it is truncated and rewritten.
    QFile::remove(path);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
    return path;
}
