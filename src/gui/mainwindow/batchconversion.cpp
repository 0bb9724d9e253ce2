#include "gui/mainwindow/batchconversion.h"

#include "core/apperror.h"
#include "engine/outputnaming.h"
#include "intake/destinationpath.h"
#include "platform/pathrules.h"
#include "widgets/userdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

constexpr int kBatchRole = Qt::UserRole + 1;

void pumpEvents()
{
    QCoreApplication::processEvents();
}

} // namespace

BatchConversion::BatchConversion(const BatchControls& controls, Converter convert,
                                 std::function<bool()> stopRequested)
    : m_controls(controls), m_convert(std::move(convert)), m_stopRequested(std::move(stopRequested))
{}

QTreeWidgetItem* BatchConversion::nextEntry() const
{
    // The first entry in list order that this batch has not taken yet: removals and additions
    // while a file converts can neither skip an entry nor repeat one.
    for (int i = 0; i < m_controls.list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = m_controls.list->topLevelItem(i);
        if (entry->data(0, kBatchRole).toInt() != m_serial)
            return entry;
    }
    return nullptr;
}

void BatchConversion::convertAll()
{
    QTreeWidget* list = m_controls.list;
    if (m_running || list->topLevelItemCount() == 0)
        return;
    m_running = true;
    ++m_serial;

    {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_controls.progress->show();
        m_controls.progress->setRange(0, list->topLevelItemCount());
        m_controls.progress->setValue(0);
        m_controls.convertButton->setEnabled(false);
        // Also when an error ends the batch early, the window comes back to its normal state.
        auto restore = qScopeGuard([this] {
            m_controls.convertButton->setEnabled(true);
            m_controls.progress->hide();
            QApplication::restoreOverrideCursor();
            m_running = false;
        });
        pumpEvents();

        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setText(1, QString());
        pumpEvents();

        int done = 0;
        while (!m_stopRequested()) {
            QTreeWidgetItem* entry = nextEntry();
            if (!entry)
                break;
            entry->setData(0, kBatchRole, m_serial);
            const QPersistentModelIndex row(
                list->model()->index(list->indexOfTopLevelItem(entry), 0));
            const QString source = entry->text(0);

            const QString typed = m_controls.destination->text();
            if (typed.isEmpty())
                throw AppError(QStringLiteral("Unable to create directory"));
            // Checked before anything is made: no folder with a line break in its name.
            if (platform::hasInvalidPathCharacters(typed))
                throw AppError(QStringLiteral("Invalid characters in path"));
            const QString destination = resolveDestination(typed, QDir::homePath());
            // A folder that cannot be made shows up as failed conversions, file by file.
            QDir().mkpath(destination);
            const QString output = uniqueFileName(
                outputPathFor(destination, source, m_controls.profile->currentText()));

            const QString verdict = m_convert(source, output);
            if (row.isValid())
                list->topLevelItem(row.row())->setText(1, verdict);

            ++done;
            m_controls.progress->setValue(qMin(done + 1, m_controls.progress->maximum()));
            pumpEvents();
            m_controls.progress->setValue(qMin(done, m_controls.progress->maximum()));
            pumpEvents();
        }
    }
    // Closing the window ends the program: no beep for a batch cut short.
    if (!m_stopRequested())
        UserDialogs::beep();
}
