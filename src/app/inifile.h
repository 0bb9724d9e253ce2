#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An INI file held in memory: sections and keys in file order, names compared without regard to
// case. Every write rewrites the whole file at once, so the file always matches memory.
class IniFile
{
public:
    // An empty object over the file, which is not made until the first write.
    explicit IniFile(const QString& fileName) : m_fileName(fileName) {}

    // Reads the file when it exists. Raises AppError when it cannot be read or is not UTF-8.
    static IniFile load(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    // The stored value, or the default when the section or key is absent or has no value.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Sets the value in memory and rewrites the file. When the file cannot be written the value
    // stays set and AppError is raised ("Cannot create file ...").
    void writeString(const QString& section, const QString& key, const QString& value);

    void parse(const QString& text);
    QByteArray serialize() const;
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

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_fileName;
    QList<Section> m_sections;
};
