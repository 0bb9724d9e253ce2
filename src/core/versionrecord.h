#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The version strings of a program file.
struct VersionRecord
{
    QString companyName;
    QString fileDescription;
    QString fileVersion;
    QString internalName;
    QString legalCopyright;
    QString legalTrademarks;
    QString originalFileName;
    QString productName;
    QString productVersion;
    QString comments;
    QString privateBuild;
    QString specialBuild;
};

// A version record in the Windows version-resource layout (VS_VERSIONINFO): a tree of blocks,
// each with a key, a value and children, queried by backslash-separated paths.
class VersionBlock
{
public:
    // Parses a record; an empty optional when the bytes do not hold a well-formed record.
    static std::optional<VersionBlock> parse(const QByteArray& record);

    // The value bytes of the block at the path ("\" is the root, whose value is the fixed
    // file information). Keys compare without regard to case; extra backslashes are ignored.
    std::optional<QByteArray> query(const QString& path) const;
    // The value of a text block (UTF-16, up to its terminating zero).
    std::optional<QString> queryText(const QString& path) const;

private:
    QString m_key;
    bool m_text = false;
    QByteArray m_value;
    QList<VersionBlock> m_children;

    friend struct VersionBlockParser;
};

// What goes into a version record. Used by the build to make the program's own record, and by
// tests to make records of other shapes.
struct VersionRecordContents
{
    quint16 fileVersion[4] = {0, 0, 0, 0};
    quint16 productVersion[4] = {0, 0, 0, 0};
    QList<std::pair<quint16, quint16>> translations; // language, code page
    struct StringTable
    {
        QString key; // eight hex digits: language then code page, e.g. "040904E4"
        QList<std::pair<QString, QString>> strings;
    };
    QList<StringTable> stringTables;
};

QByteArray buildVersionRecord(const VersionRecordContents& contents);

// Reads the version strings of a file's record through its first translation. Raises
// SystemError when the file carries no readable record.
VersionRecord readVersionRecord(const QString& path);

// The most significant half of the fixed file version (major << 16 | minor), or all ones when
// the file has no readable record. Never raises.
quint32 readFixedFileVersion(const QString& path);

// "major.minor" of a readFixedFileVersion answer.
QString formatFileVersion(quint32 versionMS);
