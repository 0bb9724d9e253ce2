// Saves a picture of each of the program's windows, as a user would see them, so that their
// looks can be reviewed without clicking through the program. Run under a real X server
// (scripts/screenshots.sh starts one with Xvfb).
//
//   screenshots [--dark] PROGRAM OUTPUT_FOLDER
//
// --dark draws them under the dark colour scheme, into NAME-dark.png beside the light ones.

#include "app/applicationsetup.h"
#include "core/programcontext.h"
#include "engine/conversionbatch.h"
#include "gui/about/aboutbox.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "gui/feedback/feedbackdialog.h"
#include "gui/mainwindow/logwindow.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/updatecheckcontroller.h"
#include "gui/properties/filepropertieswindow.h"
#include "gui/updatenotice/updatenotice.h"
#include "widgets/colourscheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// Shows the window, waits until the window system has exposed it, pauses, then writes its pixels
// to the file; any failed step returns false, so callers can fold the result into one flag.
bool save(QWidget* window, const QString& file)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QTest::qWait(600); // animations and first paints settle
    // grab() renders the widget itself, not the screen, so other windows on top never appear in
    // the picture; the image format follows the file's .png suffix.
    return window->grab().save(file);
}

// A short clip for the properties window, made with FFmpeg's own generators.
QString makeClip(const QDir& folder)
{
    const QString clip = folder.filePath(QStringLiteral("beach.mp4"));
    // -y lets ffmpeg overwrite an existing file without asking; testsrc and sine generate three
    // seconds of 320x240 video at 25 fps and a 440 Hz tone, and -shortest stops the output at the
    // shorter of the two inputs.
    const int status = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc=duration=3:size=320x240:rate=25"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-shortest"), clip});
    // A nonzero status, including ffmpeg failing to start, gives an empty path instead of the
    // clip.
    return status == 0 ? clip : QString();
}

// Canned ffmpeg output for the log window: a video-only input converted to mp3 ends with no output
// stream, which matches the NoAudio verdict given to concert.webm in the main window.
const char* const kLog = "ffmpeg -hide_banner -i \"/home/user/Videos/concert.webm\" -vn "
                         "\"/home/user/Music/concert.mp3\"\n"
                         "Input #0, matroska,webm, from '/home/user/Videos/concert.webm':\n"
                         "  Duration: 00:03:12.40, start: 0.000000, bitrate: 1843 kb/s\n"
                         "  Stream #0:0: Video: vp9, yuv420p(tv), 1280x720, 25 fps\n"
                         "Output #0, mp3, to '/home/user/Music/concert.mp3':\n"
                         "Output file #0 does not contain any stream\n";

} // namespace

int main(int argc, char** argv)
{
    // The program's folder must be writable for its settings: use a copy in a fresh folder.
    QTemporaryDir home;
    // Both variables are set before QApplication is built, so any settings the windows write go
    // into the temporary folder, not the user's own.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // removeAll drops --dark wherever it appears, so "screenshots --dark a.out shots" leaves three
    // entries: the tool's own name, PROGRAM and OUTPUT_FOLDER.
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: screenshots [--dark] PROGRAM OUTPUT_FOLDER\n");
        // Status 2 marks a usage error, kept apart from 1, which is used for the failures below.
        return 2;
    }
    // Before any window is made, as the program does at start-up.
    if (dark)
        applyDarkPalette(app);
    setUpApplication();
    const QString program = home.filePath(QStringLiteral("tonewright"));
    const QDir out(args[2]);
    // QFile::copy does not overwrite, which the fresh folder makes harmless; mkpath creates any
    // missing parents and also succeeds when the folder already exists.
    if (!QFile::copy(args[1], program) || !QDir().mkpath(out.path()))
        return 1;
    // For example, picture("about-box") gives OUTPUT_FOLDER/about-box-dark.png with --dark and
    // OUTPUT_FOLDER/about-box.png without it.
    const auto picture = [&out, dark](const char* name) {
        return out.filePath(QLatin1String(name) +
                            (dark ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
    };

    // The settings folder given here is the same one XDG_CONFIG_HOME points at above.
    ProgramContext programContext(program, home.filePath(QStringLiteral(".config")));
    MainWindow form(programContext);
    // Never contact the real service from here.
    UpdateCheckContext context = form.updateCheck()->context();
    context.endpoint = QStringLiteral("127.0.0.1:9/php/check2.php");
    form.updateCheck()->setContext(context);
    // Stopping the timer keeps the check from firing while the windows are being captured.
    form.findChild<QTimer*>(QStringLiteral("updateCheckTimer"))->stop();

    form.findChild<QLineEdit*>(QStringLiteral("destinationEdit"))
        ->setText(QStringLiteral("/home/user/Music"));
    const QStringList sources{QStringLiteral("/home/user/Videos/Holiday 2026/beach.mp4"),
                              QStringLiteral("/home/user/Videos/Holiday 2026/dinner.mkv"),
                              QStringLiteral("/home/user/Videos/concert.webm"),
                              QStringLiteral("/home/user/Videos/screen recording.mov")};
    // There are three verdicts for four sources, so the fourth row is added without any result.
    const QList<ConversionStatus> verdicts{ConversionStatus::Ok, ConversionStatus::Ok,
                                           ConversionStatus::NoAudio};
    auto* batch = form.findChild<ConversionBatch*>(QStringLiteral("conversionBatch"));
    for (int i = 0; i < sources.size(); ++i) {
        form.addEntry(sources[i]);
        if (i < verdicts.size())
            batch->setResult(i, EntryResult::fromRecords(
                                    {OutputRecord{{}, verdicts[i], {}, {}, {}, {}}}, QString()));
    }
    // A selected row shows how the selection looks.
    auto* list = form.findChild<QTreeView*>(QStringLiteral("fileList"));
    // Row 1 is dinner.mkv.
    list->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bool ok = save(&form, picture("main-window"));

    QString parameters = QStringLiteral("-ac 2 -b:a 192k");
    auto* audio = new AudioSettingsDialog(programContext.settings(), parameters, &form);
    // save runs before "&& ok", so a failed picture still lets every later window be captured.
    ok = save(audio, picture("audio-settings")) && ok;
    audio->close();

    auto* feedback = new FeedbackDialog(programContext.info(), &form);
    feedback->findChild<QPlainTextEdit*>(QStringLiteral("messageEdit"))
        ->setPlainText(QStringLiteral("Fast and simple, thank you!"));
    ok = save(feedback, picture("feedback")) && ok;
    feedback->close();

    auto* notice = new UpdateNotice(programContext.info().product, QStringLiteral("2.5"),
                                    QStringLiteral("https://www.orvante.com/download/"),
                                    QStringLiteral("https://www.orvante.com/"), &form);
    notice->openNotice();
    ok = save(notice, picture("update-notice")) && ok;

    auto* about = new AboutBox(programContext.info(), &form);
    ok = save(about, picture("about-box")) && ok;
    about->close();

    auto* properties = new FilePropertiesWindow(makeClip(QDir(home.path())), &form);
    // The spy records mediaShown; the picture is taken once the signal arrives or after ten
    // seconds, and the result of the wait is not checked.
    QSignalSpy shown(properties, &FilePropertiesWindow::mediaShown);
    shown.wait(10000);
    ok = save(properties, picture("properties")) && ok;
    properties->close();

    auto* log = new LogWindow(QStringLiteral("/home/user/Videos/concert.webm"),
                              QString::fromUtf8(kLog), &form);
    // The log window is given a fixed size before it is captured.
    log->resize(620, 220);
    ok = save(log, picture("log-window")) && ok;
    log->close();

    if (!ok)
        std::fprintf(stderr, "screenshots: a window could not be saved\n");
    // Exit status 0 only when every window was saved.
    return ok ? 0 : 1;
}
