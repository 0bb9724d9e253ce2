#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// An INI file held in memory: sections and keys in file order, names compared without regard to
// case. Every write rewrites the whole file at once, so the file always matches memory.
class IniFile
{
public:
    // Larger than this, a file is not taken for settings and is not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // An empty object over the file, which is not made until the first write.
    explicit IniFile(const QString& fileName) : m_fileName(fileName) {}

    // Reads the file when it exists. Raises AppError when it cannot be read, is not a regular
    // file (a FIFO, a device, a folder, or a link to one), is larger than kMaxFileSize or is
    // not UTF-8.
    static IniFile load(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    // The stored value, or the default when the section or key is absent or has no value.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Sets the value in memory and rewrites the file. When the file cannot be written the value
    // stays set and AppError is raised ("Cannot create file ..."). A section, key or value
    // holding a line break is refused with the same error, and memory is left as it was.
    void writeString(const QString& section, const QString& key, const QString& value);

    void parse(const QString& text);
    QByteArray serialize() const;
    // Raises AppError when the file cannot be written, or when something other than a regular
    // file (or a link to one) is in its place.
    void flush() const;

private:
    struct Entry
    {
        QString key;
        QString value;
        bool hasValue = false;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };
    // Index in m_sections and case-folded key.
    using KeyName = std::pair<qsizetype, QString>;

    qsizetype sectionFor(const QString& name);
    // The entry's index in its section, or -1.
    qsizetype findEntry(qsizetype section, const QString& key) const;
    void addEntry(qsizetype section, const Entry& entry);
    [[noreturn]] void raiseCannotCreate(const QString& reason) const;

    QString m_fileName;
    QList<Section> m_sections;
    // Lookups by case-folded name, so that they do not scan the file: section name -> index in
    // m_sections; section and key -> the key's first entry.
    QHash<QString, qsizetype> m_sectionIndex;
    QHash<KeyName, qsizetype> m_entryIndex;
};
