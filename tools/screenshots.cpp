// Saves a picture of each of the program's windows, as a user would see them, so that their
// looks can be reviewed without clicking through the program. Run under a real X server
// (scripts/screenshots.sh starts one with Xvfb).
//
//   screenshots PROGRAM OUTPUT_FOLDER

#include "core/programcontext.h"
#include "gui/about/aboutbox.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "gui/updatenotice/updatenotice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

bool save(QWidget* window, const QString& file)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QTest::qWait(600); // animations and first paints settle
    return window->grab().save(file);
}

} // namespace

int main(int argc, char** argv)
{
    // The program's folder must be writable for its settings: use a copy in a fresh folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QApplication app(argc, argv);
    setUpApplication();
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: screenshots PROGRAM OUTPUT_FOLDER\n");
        return 2;
    }
    const QString program = home.filePath(QStringLiteral("tonewright"));
    const QDir out(args[2]);
    if (!QFile::copy(args[1], program) || !QDir().mkpath(out.path()))
        return 1;

    ProgramContext programContext(program, home.filePath(QStringLiteral(".config")));
    MainWindow form(programContext);
    // Never contact the real service from here.
    UpdateCheckContext context = form.updateCheck()->context();
    context.endpoint = QStringLiteral("127.0.0.1:9/php/check2.php");
    form.updateCheck()->setContext(context);
    form.findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->stop();

    form.findChild<QLineEdit*>(QStringLiteral("destinationEdit"))
        ->setText(QStringLiteral("/home/user/Music"));
    const QStringList sources{QStringLiteral("/home/user/Videos/Holiday 2026/beach.mp4"),
                              QStringLiteral("/home/user/Videos/Holiday 2026/dinner.mkv"),
                              QStringLiteral("/home/user/Videos/concert.webm"),
                              QStringLiteral("/home/user/Videos/screen recording.mov")};
    const QStringList verdicts{QStringLiteral("OK"), QStringLiteral("OK"),
                               QStringLiteral("Error (No audio found)"), QString()};
    for (int i = 0; i < sources.size(); ++i) {
        form.addEntry(sources[i]);
        form.findChild<QTreeWidget*>(QStringLiteral("fileList"))
            ->topLevelItem(i)
            ->setText(1, verdicts[i]);
    }
    bool ok = save(&form, out.filePath(QStringLiteral("main-window.png")));

    QString parameters = QStringLiteral("-ac 2 -b:a 192k");
    auto* audio = new AudioSettingsDialog(programContext.settings(), parameters, &form);
    ok = save(audio, out.filePath(QStringLiteral("audio-settings.png"))) && ok;
    audio->close();

    auto* feedback = new FeedbackDialog(programContext.info(), &form);
    feedback->findChild<QPlainTextEdit*>(QStringLiteral("messageEdit"))
        ->setPlainText(QStringLiteral("Fast and simple, thank you!"));
    ok = save(feedback, out.filePath(QStringLiteral("feedback.png"))) && ok;
    feedback->close();

    auto* notice = new UpdateNotice(programContext.info().product, QStringLiteral("2.5"),
                                    QStringLiteral("https://www.orvante.com/download/"),
                                    QStringLiteral("https://www.orvante.com/"), &form);
    notice->openNotice();
    ok = save(notice, out.filePath(QStringLiteral("update-notice.png"))) && ok;

    auto* about = new AboutBox(programContext.info(), &form);
    ok = save(about, out.filePath(QStringLiteral("about-box.png"))) && ok;
    about->close();

    if (!ok)
        std::fprintf(stderr, "screenshots: a window could not be saved\n");
    return ok ? 0 : 1;
}
