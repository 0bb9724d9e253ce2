// Times bringing many files into the main window's list through FileIntake, as a folder load and
// as a drop, so that bench/run.sh can show how the cost grows with the number of files.

#include "engine/conversionbatch.h"
#include "gui/mainwindow/conversionlistmodel.h"
#include "gui/mainwindow/fileintake.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// Empty files named like a camera's clips; a flat folder, as users have them.
bool makeFiles(const QString& folder, int count, QStringList& paths)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + QStringLiteral("/clip %1.mp4").arg(i);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0 || ::close(fd) != 0)
            return false;
        paths << path;
    }
    return true;
}

// Seconds for one run on a fresh, visible list, the list's layout and painting included.
double timeOnce(const std::function<void(FileIntake&)>& work, int expected)
{
    // Set up as the main window sets up its list.
    ConversionBatch batch;
    ConversionListModel model(batch, QIcon());
    QTreeView list;
    list.setModel(&model);
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.setTextElideMode(Qt::ElideMiddle);
    list.resize(800, 600);
    list.show();
    QString lastFolder;
    FileIntake intake(
        batch, [](const QString&) {}, &list, lastFolder);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    work(intake);
    // A folder is searched off the event loop; the list is whole once the intake says so.
    while (intake.isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (batch.count() != expected) {
        QTextStream(stderr) << "bench_intake: listed " << batch.count() << " of " << expected
                            << '\n';
        return -1;
    }
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int reps = args.isEmpty() ? 3 : args.first().toInt();
    if (reps < 1) {
        QTextStream(stderr) << "usage: bench_intake [REPETITIONS]\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;

    const int counts[] = {10000, 100000};
    double load[2] = {};
    double drop[2] = {};
    for (int c = 0; c < 2; ++c) {
        const QString folder = dir.filePath(QStringLiteral("set%1").arg(counts[c]));
        QStringList paths;
        if (!makeFiles(folder, counts[c], paths)) {
            QTextStream(stderr) << "bench_intake: cannot make files in " << folder << '\n';
            return 2;
        }
        std::vector<double> loads;
        std::vector<double> drops;
        for (int r = 0; r < reps; ++r) {
            // Interleaved, so that drift in the machine's load affects both alike.
            loads.push_back(
                timeOnce([&](FileIntake& intake) { intake.addFolderTree(folder); }, counts[c]));
            drops.push_back(
                timeOnce([&](FileIntake& intake) { intake.addDropped(paths); }, counts[c]));
        }
        if (*std::min_element(loads.begin(), loads.end()) < 0 ||
            *std::min_element(drops.begin(), drops.end()) < 0)
            return 1;
        load[c] = median(loads);
        drop[c] = median(drops);
    }

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    const auto line = [&out](const char* what, const double* t) {
        out.setRealNumberPrecision(3);
        out << what << ": 10,000 files " << t[0] << " s, 100,000 files " << t[1] << " s, ratio = ";
        out.setRealNumberPrecision(1);
        out << t[1] / t[0] << " (linear would be 10)\n";
    };
    line("folder load", load);
    line("drop       ", drop);
    return 0;
}
