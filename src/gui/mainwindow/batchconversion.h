#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

// The main window's controls that a batch reads and drives.
struct BatchControls
{
    QTreeWidget* list = nullptr; // column 0: source path, column 1: verdict
    QLineEdit* destination = nullptr;
    QComboBox* profile = nullptr;
    QAbstractButton* convertButton = nullptr;
    QProgressBar* progress = nullptr;
};

// Converts every entry of the list, one after the other, into the destination. The window
// keeps handling events throughout, so the user may add or remove entries and change the
// destination, the profile or the audio arguments; the batch follows its entries by identity,
// converts entries added meanwhile and never writes a verdict into another entry's row.
class BatchConversion
{
public:
    using Converter = std::function<QString(const QString& source, const QString& output)>;

    BatchConversion(const BatchControls& controls, Converter convert,
                    std::function<bool()> stopRequested);

    // The click of "Convert".
    void convertAll();
    bool isRunning() const { return m_running; }

private:
    QTreeWidgetItem* nextEntry() const;

    BatchControls m_controls;
    Converter m_convert;
    std::function<bool()> m_stopRequested;
    bool m_running = false;
    int m_serial = 0; // marks the entries the running batch has taken
};
