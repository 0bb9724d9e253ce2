// The manual page and the bash completion, held against the program's own --help and profiles.

#include "engine/conversionplan.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// The words bash's completion offers for the command line, the cursor on its last word.
QStringList completions(const QStringList& words)
{
    // The script sources the completion file given as $0, sets COMP_WORDS and COMP_CWORD as bash
    // does on Tab, calls _tonewright and prints each COMPREPLY entry on a line of its own.
    QString line = "source \"$0\"; COMP_WORDS=(";
    // Single quotes keep an empty word as an element of its own, as the empty last word that
    // stands for the cursor after a blank.
    for (const QString& word : words)
        line += " '" + word + "'";
    // COMP_CWORD is the last index: for {"tonewright", "--convert", "--profile", ""} it is 3, the
    // empty word.
    line += QString("); COMP_CWORD=%1; _tonewright; printf '%s\\n' \"${COMPREPLY[@]}\"")
                .arg(words.size() - 1);
    QProcess bash;
    // With -c, the argument after the script becomes $0, which is how the completion file's path
    // reaches source.
    bash.start("bash", {"--norc", "-c", line, TONEWRIGHT_COMPLETION});
    // A failure comes back as a one-element list holding bash's error output, so the calling
    // QCOMPARE shows it.
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        return {"bash failed: " + QString::fromUtf8(bash.readAllStandardError())};
    // An empty COMPREPLY still makes printf print one empty line, which SkipEmptyParts drops,
    // giving an empty list.
    return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestE2ECommandHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manualRendersCleanlyWithEveryOption();
    void completionOffersOptionsAndProfiles();

private:
    // Filled in initTestCase, which QTest runs before both tests that read it.
    QStringList m_options; // as --help lists them
};

void TestE2ECommandHelp::initTestCase()
{
    QProcess program;
    program.start(TONEWRIGHT_EXE, {"--help"});
    QVERIFY(program.waitForFinished(30000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    // Only a line starting with exactly two spaces and then "--" counts, so "  -h, --help" does
    // not match.
    QRegularExpressionMatchIterator found =
        QRegularExpression("^  (--[a-z-]+)", QRegularExpression::MultilineOption).globalMatch(help);
    while (found.hasNext())
        m_options << found.next().captured(1);
    // More than 15 guards against a pattern that silently matches little; on failure the whole
    // help text is printed.
    QVERIFY2(m_options.size() > 15, qPrintable(help));
    QVERIFY(m_options.contains("--watch") && m_options.contains("--json"));
}

void TestE2ECommandHelp::manualRendersCleanlyWithEveryOption()
{
    QProcess renderer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    env.insert("LC_ALL", "C.UTF-8");
    renderer.setProcessEnvironment(env);
    if (!QStandardPaths::findExecutable("man").isEmpty())
        renderer.start("man", {"--warnings", "-l", TONEWRIGHT_MANUAL});
    else if (!QStandardPaths::findExecutable("groff").isEmpty())
        renderer.start("groff", {"-man", "-Tutf8", "-ww", TONEWRIGHT_MANUAL});
    else
        QSKIP("neither man nor groff is installed");
    QVERIFY(renderer.waitForFinished(30000));
    QCOMPARE(renderer.exitCode(), 0);
    // Both renderers report warnings on standard error, so any warning fails the test.
    QCOMPARE(QString::fromUtf8(renderer.readAllStandardError()), QString());
    // Rendered, hyphens may be hyphens or minus signs.
    const QString text =
        QString::fromUtf8(renderer.readAllStandardOutput()).replace(QChar(0x2212), '-');
    for (const QString& option : std::as_const(m_options))
        QVERIFY2(text.contains(option), qPrintable(option));
}

void TestE2ECommandHelp::completionOffersOptionsAndProfiles()
{
    QStringList profiles;
    for (const QString& profile : conversionProfiles())
        profiles << profile.toLower();
    QCOMPARE(completions({"tonewright", "--convert", "--profile", ""}), profiles);
    // "FL" still gives "flac", so prefixes match regardless of case.
    QCOMPARE(completions({"tonewright", "--convert", "--profile", "FL"}), QStringList{"flac"});
    QCOMPARE(completions({"tonewright", "--convert", "--tracks", ""}),
             (QStringList{"first", "all"}));
    QCOMPARE(completions({"tonewright", "--convert", "--split", "c"}), QStringList{"chapters"});
    const QStringList options = completions({"tonewright", "--convert", "--"});
    for (const QString& option : std::as_const(m_options))
        QVERIFY2(options.contains(option), qPrintable(option));
    QCOMPARE(completions({"tonewright", "--convert", "--no-k"}), QStringList{"--no-keep-folders"});
}

QTEST_GUILESS_MAIN(TestE2ECommandHelp)
#include "test_e2e_commandhelp.moc"
