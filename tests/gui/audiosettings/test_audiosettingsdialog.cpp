/*
 * Drives the audio settings dialog as a user would and checks its controls, the parameter string
 * it hands back, and the bytes of the settings file. init gives every test a fresh temporary
 * folder whose settings.ini does not exist yet, a Settings over that path, an empty m_parameters,
 * a parent main window and a recorder of message boxes. cleanup destroys the dialogs before the
 * Settings they were handed. Most tests open the dialog through openAudioSettings, which returns a
 * window parented to the main window and deleted once closed, hence the QPointers and
 * deleteClosedWindows. Radio clicks compose the parameter text, Save writes it into m_parameters
 * and the file, and the part's From and To edits are checked as they are typed.
 */
#include "boxrecorder.h"
#include "controls.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "testfiles.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Renders an icon at 48 × 48 in one mode, so two icons can be compared pixel for pixel.
QImage picture(const QIcon& icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(48, 48), mode).toImage();
}

// Deletes the windows that asked for it when they closed.
void deleteClosedWindows()
{
    // Flushing deferred deletes lets QPointers to windows deleted on close become null without
    // running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestAudioSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowLayout();
    void groupsOfferTheirChoices_data();
    void groupsOfferTheirChoices();
    void saveEnabledOnOpenOnlyWithParameters_data();
    void saveEnabledOnOpenOnlyWithParameters();
    void clicksComposeParameters_data();
    void clicksComposeParameters();
    void saveStoresTextAsTyped();
    void closingDropsUnsavedText_data();
    void closingDropsUnsavedText();
    void eachOpeningMakesAnotherWindow();
    void reopeningShowsSavedTextWithAllAuto();
    void rememberAudioSettingsFlips_data();
    void rememberAudioSettingsFlips();
    void failedSaveShowsErrorBox();
    void choicesFollowTheProfilesEncoder_data();
    void choicesFollowTheProfilesEncoder();
    void partIsStoredOnlyWhenItReads_data();
    void partIsStoredOnlyWhenItReads();
    void storedPartShowsAsItReads();

private:
    // The file each test owns, in a folder made fresh by init.
    QString settingsPath() const { return m_dir->filePath("settings.ini"); }
    QString storedValue(const QString& key) const
    {
        // Rereads the file rather than asking the Settings object, so only what was really written
        // counts; a missing key reads as "<absent>".
        return IniFile::load(settingsPath()).readString("Settings", key, "<absent>");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_mainWindow;
    // Each test reads its boxes to see which message boxes came up; it is emplaced per test, so
    // the list starts empty.
    std::optional<BoxRecorder> m_recorder;
    std::optional<Settings> m_settings;
    QString m_parameters; // the parameters conversions use, as the main window keeps them
};

void TestAudioSettingsDialog::init()
{
    // A new temporary folder per test; replacing the pointer removes the previous one and its
    // file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The file does not exist yet; several tests check that opening and composing never create it.
    m_settings.emplace(IniFile(settingsPath()));
    m_parameters.clear();
    m_mainWindow = std::make_unique<QWidget>();
    m_recorder.emplace();
}

void TestAudioSettingsDialog::cleanup()
{
    m_recorder.reset();
    // Dialogs parented to the main window go with it, and then the deferred deletes of closed ones
    // run, all before the Settings they were handed is destroyed.
    m_mainWindow.reset();
    deleteClosedWindows();
    m_settings.reset();
}

void TestAudioSettingsDialog::windowLayout()
{
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* parametersLabel = control<QLabel>(dialog, "parametersLabel");
    auto* parametersEdit = control<QLineEdit>(dialog, "parametersEdit");
    auto* saveButton = control<QPushButton>(dialog, "saveButton");
    auto* closeButton = control<QPushButton>(dialog, "closeButton");
    QVERIFY(parametersLabel);
    QVERIFY(parametersEdit);
    QVERIFY(saveButton);
    QVERIFY(closeButton);
    QCOMPARE(dialog->objectName(), QStringLiteral("audioSettingsDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Audio Settings"));
    QCOMPARE(dialog->parentWidget(), m_mainWindow.get());
    QVERIFY(dialog->isWindow());

    // Only a close box.
    const Qt::WindowFlags flags = dialog->windowFlags();
    // CustomizeWindowHint is what makes the hint flags replace the platform's default title-bar
    // buttons.
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Modeless: other windows stay usable.
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    // No modal widget exists at all while the dialog is up.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Fixed size, in the middle of the screen.
    const QSize size = dialog->size();
    QCOMPARE(dialog->minimumSize(), size);
    QCOMPARE(dialog->maximumSize(), size);
    // The resize must have no effect, which proves the size is fixed.
    dialog->resize(size + QSize(100, 50));
    QCOMPARE(dialog->size(), size);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Placed before the window had its frame: off by the frame's width at most.
    const QPoint offCentre = dialog->geometry().center() - centre;
    // The Manhattan tolerance of 4 pixels allows for the frame that is added after placement.
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    // Groups top to bottom, then the parameters and the buttons.
    const QList<QWidget*> topToBottom{control<QWidget>(dialog, "bitratePanel"),
                                      control<QWidget>(dialog, "bitrateControlPanel"),
                                      control<QWidget>(dialog, "samplingRatePanel"),
                                      control<QWidget>(dialog, "channelsPanel"),
                                      parametersLabel,
                                      parametersEdit,
                                      control<QWidget>(dialog, "partGroup"),
                                      saveButton};
    // Each widget must start strictly below the previous one's bottom edge; the name of the widget
    // out of place labels the failure.
    for (qsizetype i = 1; i < topToBottom.size(); ++i)
        QVERIFY2(topToBottom[i - 1]->geometry().bottom() < topToBottom[i]->geometry().top(),
                 qPrintable(topToBottom[i]->objectName()));
    QCOMPARE(parametersLabel->text(), QStringLiteral("FFmpeg Parameters:"));
    // QLineEdit's default cap of 32767 characters would fail this, so long parameter lines are
    // never cut.
    QVERIFY(parametersEdit->maxLength() >= std::numeric_limits<int>::max());
    QCOMPARE(saveButton->text(), QStringLiteral("Save"));
    QCOMPARE(closeButton->text(), QStringLiteral("Close"));

    // The part: "From" left of "To", each saying what it takes; nothing wrong to show at first.
    QCOMPARE(control<QGroupBox>(dialog, "partGroup")->title(), QStringLiteral("Part"));
    auto* fromEdit = control<QLineEdit>(dialog, "partFromEdit");
    auto* toEdit = control<QLineEdit>(dialog, "partToEdit");
    QCOMPARE(control<QLabel>(dialog, "partFromLabel")->buddy(), fromEdit);
    QCOMPARE(control<QLabel>(dialog, "partToLabel")->buddy(), toEdit);
    QCOMPARE(control<QLabel>(dialog, "partFromLabel")->text(), QStringLiteral("&From:"));
    QCOMPARE(control<QLabel>(dialog, "partToLabel")->text(), QStringLiteral("&To:"));
    QVERIFY(fromEdit->geometry().right() < toEdit->geometry().left());
    QCOMPARE(fromEdit->placeholderText(), QStringLiteral("0:00"));
    QCOMPARE(toEdit->placeholderText(), QStringLiteral("end"));
    for (const QLineEdit* edit : {fromEdit, toEdit}) {
        QVERIFY2(edit->toolTip().contains("h:mm:ss.fff, mm:ss or seconds"),
                 qPrintable(edit->toolTip()));
        QVERIFY2(edit->toolTip().contains("-0:30"), qPrintable(edit->toolTip()));
    }
    QVERIFY(!control<QLabel>(dialog, "partProblemLabel")->isVisible());
    QVERIFY(saveButton->geometry().right() < closeButton->geometry().left());

    // Save has a picture of its own for the disabled look.
    const QIcon icon = saveButton->icon();
    // The disabled look must be the separate black save picture, not the grey that Qt derives from
    // the normal one.
    QCOMPARE(picture(icon, QIcon::Normal),
             picture(Pictures::iconAt(":/icons/save48"), QIcon::Normal));
    QCOMPARE(picture(icon, QIcon::Disabled),
             picture(Pictures::iconAt(":/icons/saveblack48"), QIcon::Normal));
    QVERIFY(picture(icon, QIcon::Normal) != picture(icon, QIcon::Disabled));
}

void TestAudioSettingsDialog::groupsOfferTheirChoices_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons"); // object name|caption, left to right

    // Each entry is objectName|caption, in left-to-right order, with Auto first in every group.
    QTest::newRow("bitrate") << "bitratePanel"
                             << "bitrateLabel"
                             << "Bitrate:"
                             << QStringList{"autoBitrateRadio|Auto",    "bitrate128Radio|128 Kbps",
                                            "bitrate160Radio|160 Kbps", "bitrate192Radio|192 Kbps",
                                            "bitrate256Radio|256 Kbps", "bitrate320Radio|320 Kbps"};
    QTest::newRow("control") << "bitrateControlPanel"
                             << "bitrateControlLabel"
                             << "Bitrate Control:"
                             << QStringList{"autoBitrateControlRadio|Auto",
                                            "variableBitrateRadio|Variable Bit Rate (VBR)",
                                            "averageBitrateRadio|Average Bit Rate (ABR)"};
    QTest::newRow("sampling rate")
        << "samplingRatePanel"
        << "samplingRateLabel"
        << "Sampling Rate:"
        << QStringList{"autoSamplingRateRadio|Auto",     "samplingRate8000Radio|8 kHz",
                       "samplingRate16000Radio|16 kHz",  "samplingRate22050Radio|22.05 kHz",
                       "samplingRate32000Radio|32 kHz",  "samplingRate44100Radio|44.1 kHz",
                       "samplingRate48000Radio|48 kHz",  "samplingRate96000Radio|96 kHz",
                       "samplingRate192000Radio|192 kHz"};
    QTest::newRow("channels") << "channelsPanel"
                              << "channelsLabel"
                              << "Audio Channels:"
                              << QStringList{"autoChannelsRadio|Auto", "monoRadio|Mono",
                                             "stereoRadio|Stereo", "surround51Radio|5.1 Surround",
                                             "surround71Radio|7.1 Surround"};
}

void TestAudioSettingsDialog::groupsOfferTheirChoices()
{
    QFETCH(QString, panel);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);

    // Built directly on the stack rather than through openAudioSettings; the dialog is destroyed
    // when the function returns.
    AudioSettingsDialog dialog(*m_settings, m_parameters, m_mainWindow.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* group = dialog.findChild<QWidget*>(panel);
    QVERIFY(group);
    auto* title = group->findChild<QLabel*>(label);
    QVERIFY(title);
    QCOMPARE(title->text(), caption);

    QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
    // findChildren returns creation order, so the buttons are sorted by x to compare them left to
    // right.
    std::sort(radios.begin(), radios.end(),
              [](const QRadioButton* a, const QRadioButton* b) { return a->x() < b->x(); });
    QStringList shown;
    for (const QRadioButton* radio : radios) {
        QVERIFY(radio->y() > title->geometry().bottom());
        shown << radio->objectName() + '|' + radio->text();
    }
    QCOMPARE(shown, buttons);

    // "Auto" comes selected, and a group keeps one choice only.
    QVERIFY(radios.first()->isChecked());
    for (QRadioButton* radio : radios.mid(1))
        QVERIFY(!radio->isChecked());
    QTest::mouseClick(radios.last(), Qt::LeftButton);
    QVERIFY(radios.last()->isChecked());
    QVERIFY(!radios.first()->isChecked());
    // Clicking a checked radio button leaves it checked, so a group never ends up with no choice.
    QTest::mouseClick(radios.last(), Qt::LeftButton);
    QVERIFY(radios.last()->isChecked());
}

void TestAudioSettingsDialog::saveEnabledOnOpenOnlyWithParameters_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::newRow("none") << "";
    QTest::newRow("some") << "-ac 1 -ar 22050";
    // A lone blank counts as parameters: Save opens enabled whenever the text is non-empty,
    // untrimmed.
    QTest::newRow("a blank") << " ";
}

void TestAudioSettingsDialog::saveEnabledOnOpenOnlyWithParameters()
{
    QFETCH(QString, parameters);
    m_parameters = parameters;
    AudioSettingsDialog dialog(*m_settings, m_parameters, m_mainWindow.get());
    QCOMPARE(control<QLineEdit>(&dialog, "parametersEdit")->text(), parameters);
    QCOMPARE(control<QPushButton>(&dialog, "saveButton")->isEnabled(), !parameters.isEmpty());
    for (const QRadioButton* autoButton :
         {control<QRadioButton>(&dialog, "autoBitrateRadio"),
          control<QRadioButton>(&dialog, "autoBitrateControlRadio"),
          control<QRadioButton>(&dialog, "autoSamplingRateRadio"),
          control<QRadioButton>(&dialog, "autoChannelsRadio")})
        QVERIFY(autoButton->isChecked());
    // Opening writes nothing.
    QVERIFY(!QFileInfo::exists(settingsPath()));
}

void TestAudioSettingsDialog::clicksComposeParameters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("composed");

    // The composition order is channels, bitrate, sampling rate, control, whatever the click
    // order; stereo is -ac 2, 5.1 is -ac 6, 7.1 is -ac 8, VBR is -q:a 0 and ABR is -abr 1. Any
    // click replaces the typed text with the composition, so Auto alone gives an empty line.
    QTest::newRow("all four groups")
        << "-vn"
        << QStringList{"stereoRadio", "bitrate192Radio", "samplingRate44100Radio",
                       "variableBitrateRadio"}
        << "-ac 2 -b:a 192k -ar 44100 -q:a 0";
    QTest::newRow("channels always first")
        << ""
        << QStringList{"averageBitrateRadio", "samplingRate96000Radio", "bitrate256Radio",
                       "surround71Radio"}
        << "-ac 8 -b:a 256k -ar 96000 -abr 1";
    QTest::newRow("sampling rate only")
        << "x" << QStringList{"samplingRate48000Radio"} << "-ar 48000";
    QTest::newRow("mono") << "" << QStringList{"monoRadio"} << "-ac 1";
    QTest::newRow("mono and 320") << "" << QStringList{"bitrate320Radio", "monoRadio"}
                                  << "-ac 1 -b:a 320k";
    QTest::newRow("control only") << "-q:a 9" << QStringList{"averageBitrateRadio"} << "-abr 1";
    QTest::newRow("latest choice in a group")
        << ""
        << QStringList{"samplingRate8000Radio", "surround51Radio", "samplingRate192000Radio",
                       "bitrate128Radio"}
        << "-ac 6 -b:a 128k -ar 192000";
    QTest::newRow("back to auto") << ""
                                  << QStringList{"monoRadio", "samplingRate16000Radio",
                                                 "variableBitrateRadio", "autoChannelsRadio",
                                                 "autoBitrateControlRadio"}
                                  << "-ar 16000";
    QTest::newRow("more rates") << ""
                                << QStringList{"samplingRate22050Radio", "bitrate160Radio",
                                               "samplingRate32000Radio", "monoRadio"}
                                << "-ac 1 -b:a 160k -ar 32000";
    QTest::newRow("sampling rate back to auto")
        << "" << QStringList{"samplingRate44100Radio", "bitrate192Radio", "autoSamplingRateRadio"}
        << "-b:a 192k";
    QTest::newRow("auto clears typed text")
        << "-ac 1 custom" << QStringList{"autoBitrateRadio"} << "";
    QTest::newRow("auto with nothing typed") << "" << QStringList{"autoChannelsRadio"} << "";
}

void TestAudioSettingsDialog::clicksComposeParameters()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, clicks);
    QFETCH(QString, composed);

    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* parametersEdit = control<QLineEdit>(dialog, "parametersEdit");
    auto* saveButton = control<QPushButton>(dialog, "saveButton");
    QVERIFY(parametersEdit);
    QVERIFY(saveButton);
    // keyClicks types key by key, as a user would, so the edit's change signals fire.
    QTest::keyClicks(parametersEdit, typed);
    QCOMPARE(parametersEdit->text(), typed);
    // Typed text alone enables Save only when it is non-empty.
    QCOMPARE(saveButton->isEnabled(), !typed.isEmpty());

    for (const QString& name : clicks) {
        auto* radio = dialog->findChild<QRadioButton*>(name);
        QVERIFY2(radio, qPrintable(name));
        QTest::mouseClick(radio, Qt::LeftButton);
        QVERIFY2(radio->isChecked(), qPrintable(name));
    }
    QCOMPARE(parametersEdit->text(), composed);
    // Save is enabled after the clicks even when the composition is empty, as in the Auto rows.
    QVERIFY(saveButton->isEnabled());
    // Composing alone stores nothing.
    QCOMPARE(m_parameters, QString());
    QVERIFY(!QFileInfo::exists(settingsPath()));
}

void TestAudioSettingsDialog::saveStoresTextAsTyped()
{
    m_settings->setValue(Settings::Destination, "/music");
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* parametersEdit = control<QLineEdit>(dialog, "parametersEdit");
    auto* saveButton = control<QPushButton>(dialog, "saveButton");
    QVERIFY(parametersEdit);
    QVERIFY(saveButton);
    // The click composes -ac 1; the blanks then typed around it must survive saving.
    QTest::mouseClick(control<QRadioButton>(dialog, "monoRadio"), Qt::LeftButton);
    parametersEdit->setCursorPosition(0);
    QTest::keyClicks(parametersEdit, "  ");
    parametersEdit->end(false);
    QTest::keyClicks(parametersEdit, " -vn ");
    const QString typed = "  -ac 1 -vn ";
    QCOMPARE(parametersEdit->text(), typed);

    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(m_parameters, typed);
    QVERIFY(!saveButton->isEnabled());
    QVERIFY(dialog->isVisible());
    const QByteArray bytes = testfiles::read(settingsPath());
    // Keys are written in the order shown with CRLF endings, and the parameter value keeps its
    // leading and trailing blanks.
    QVERIFY2(bytes.contains("Destination=/music\r\nFFmpegParameters=  -ac 1 -vn \r\n"),
             bytes.constData());
    // A successful save shows no message box.
    QVERIFY(m_recorder->boxes.isEmpty());

    // A change after saving makes Save available again.
    QTest::keyClick(parametersEdit, Qt::Key_Backspace);
    QVERIFY(saveButton->isEnabled());
}

void TestAudioSettingsDialog::closingDropsUnsavedText_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close box";
}

void TestAudioSettingsDialog::closingDropsUnsavedText()
{
    QFETCH(QString, how);
    // The saved state, both in memory and in the file; closing must leave both exactly as they
    // are.
    m_parameters = "-ac 2";
    m_settings->setValue(Settings::FFmpegParameters, "-ac 2");
    const QByteArray before = testfiles::read(settingsPath());

    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* parametersEdit = control<QLineEdit>(dialog, "parametersEdit");
    QVERIFY(parametersEdit);
    QTest::mouseClick(control<QRadioButton>(dialog, "samplingRate48000Radio"), Qt::LeftButton);
    QCOMPARE(parametersEdit->text(), QStringLiteral("-ar 48000"));

    if (how == "button")
        QTest::mouseClick(control<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(parametersEdit, Qt::Key_Escape);
    else
        QVERIFY(dialog->windowHandle()->close());

    // Depending on how it was closed, the dialog may already be gone or only hidden until the
    // deferred deletes run.
    QVERIFY(!dialog || dialog->isHidden());
    deleteClosedWindows();
    // Closing deletes the window rather than just hiding it.
    QVERIFY(dialog.isNull());
    QCOMPARE(m_parameters, QStringLiteral("-ac 2"));
    QCOMPARE(testfiles::read(settingsPath()), before);
}

void TestAudioSettingsDialog::eachOpeningMakesAnotherWindow()
{
    QPointer<AudioSettingsDialog> first =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QTest::mouseClick(control<QRadioButton>(first, "stereoRadio"), Qt::LeftButton);

    QPointer<AudioSettingsDialog> second =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    // Each call to openAudioSettings makes a new dialog instead of raising the one already open.
    QVERIFY(first != second);
    QVERIFY(first->isVisible());
    QVERIFY(second->isVisible());
    // Each window has its own choices.
    QCOMPARE(control<QLineEdit>(first, "parametersEdit")->text(), QStringLiteral("-ac 2"));
    QCOMPARE(control<QLineEdit>(second, "parametersEdit")->text(), QString());
    QVERIFY(control<QRadioButton>(second, "autoChannelsRadio")->isChecked());

    // Windows are not kept once closed, however often the user opens one.
    first->close();
    deleteClosedWindows();
    QVERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
}

void TestAudioSettingsDialog::reopeningShowsSavedTextWithAllAuto()
{
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    for (QRadioButton* radio : {control<QRadioButton>(dialog, "surround51Radio"),
                                control<QRadioButton>(dialog, "bitrate256Radio"),
                                control<QRadioButton>(dialog, "samplingRate22050Radio"),
                                control<QRadioButton>(dialog, "variableBitrateRadio")})
        QTest::mouseClick(radio, Qt::LeftButton);
    // Save takes the composed text into m_parameters, which the next opening shows.
    QTest::mouseClick(control<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    deleteClosedWindows();
    QVERIFY(dialog.isNull());

    dialog = openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The text comes back but the choices do not: the radio buttons always open on Auto.
    QCOMPARE(control<QLineEdit>(dialog, "parametersEdit")->text(),
             QStringLiteral("-ac 6 -b:a 256k -ar 22050 -q:a 0"));
    for (const QRadioButton* autoButton : {control<QRadioButton>(dialog, "autoBitrateRadio"),
                                           control<QRadioButton>(dialog, "autoBitrateControlRadio"),
                                           control<QRadioButton>(dialog, "autoSamplingRateRadio"),
                                           control<QRadioButton>(dialog, "autoChannelsRadio")})
        QVERIFY(autoButton->isChecked());
    // Save is enabled because the text shown is non-empty, as on any opening.
    QVERIFY(control<QPushButton>(dialog, "saveButton")->isEnabled());
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("-ac 6 -b:a 256k -ar 22050 -q:a 0"));
}

void TestAudioSettingsDialog::rememberAudioSettingsFlips_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("called") << false;
    // A checkable item flips its own mark before the handler runs.
    QTest::newRow("menu item triggered") << true;
}

void TestAudioSettingsDialog::rememberAudioSettingsFlips()
{
    QFETCH(bool, throughMenu);
    // A standalone checkable action takes the place of the menu item.
    QAction item("Remember Audio Settings");
    item.setCheckable(true);
    // Both routes end in toggleRememberAudioSettings; triggering the action flips its check mark
    // before the handler runs.
    QObject::connect(&item, &QAction::triggered,
                     [this, &item] { toggleRememberAudioSettings(&item, *m_settings); });
    const auto click = [&] {
        if (throughMenu)
            item.trigger();
        else
            toggleRememberAudioSettings(&item, *m_settings);
    };

    // Both rows expect the same ON, OFF, ON sequence, so the result must not depend on whether the
    // mark has already flipped.
    click();
    QVERIFY(item.isChecked());
    QCOMPARE(storedValue("RememberAudioSettings"), QStringLiteral("ON"));
    click();
    QVERIFY(!item.isChecked());
    QCOMPARE(storedValue("RememberAudioSettings"), QStringLiteral("OFF"));
    click();
    QVERIFY(item.isChecked());
    QCOMPARE(storedValue("RememberAudioSettings"), QStringLiteral("ON"));

    // The parameters are the audio window's business.
    QCOMPARE(m_settings->value(Settings::FFmpegParameters), QString());
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("<absent>"));
    QVERIFY(m_recorder->boxes.isEmpty());
}

void TestAudioSettingsDialog::failedSaveShowsErrorBox()
{
    // The error box takes the application name as its caption.
    QApplication::setApplicationName("Tonewright");
    // A folder where the file should be: no file can be made under that name.
    QVERIFY(QDir().mkdir(settingsPath()));
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* saveButton = control<QPushButton>(dialog, "saveButton");
    QVERIFY(saveButton);
    QTest::mouseClick(control<QRadioButton>(dialog, "stereoRadio"), Qt::LeftButton);

    QTest::mouseClick(saveButton, Qt::LeftButton);
    // Exactly one box: the failed save reports once.
    QCOMPARE(m_recorder->boxes.size(), 1);
    QCOMPARE(m_recorder->boxes[0].icon, MessageBoxes::Icon::Error);
    QCOMPARE(m_recorder->boxes[0].caption, QStringLiteral("Tonewright"));
    // The message opens with the path, written in native separators.
    QVERIFY2(
        m_recorder->boxes[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                                 .arg(QDir::toNativeSeparators(settingsPath()))),
        qPrintable(m_recorder->boxes[0].text));
    // In use from now on, and Save stays available for another try.
    QCOMPARE(m_parameters, QStringLiteral("-ac 2"));
    QVERIFY(saveButton->isEnabled());
    QVERIFY(dialog->isVisible());
    QVERIFY(QFileInfo(settingsPath()).isDir());

    // With the folder gone, a retry succeeds, adds no box and disables Save.
    QVERIFY(QDir().rmdir(settingsPath()));
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(m_recorder->boxes.size(), 1);
    QVERIFY(!saveButton->isEnabled());
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("-ac 2"));
}

void TestAudioSettingsDialog::choicesFollowTheProfilesEncoder_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("greyed"); // the radio buttons not offered
    QTest::addColumn<QString>("rateNote");   // their tooltips
    QTest::addColumn<QString>("channelsNote");
    // greyed lists the radio buttons disabled for the profile; only these carry a note, rateNote
    // for sampling-rate buttons and channelsNote for the rest. FLAC and Original disable none.
    QTest::newRow("OPUS") << "OPUS"
                          << QStringList{"samplingRate22050Radio", "samplingRate32000Radio",
                                         "samplingRate44100Radio", "samplingRate96000Radio",
                                         "samplingRate192000Radio"}
                          << "libopus takes 8000, 12000, 16000, 24000 and 48000 Hz"
                          << "";
    QTest::newRow("MP3") << "MP3"
                         << QStringList{"samplingRate96000Radio", "samplingRate192000Radio",
                                        "surround51Radio", "surround71Radio"}
                         << "libmp3lame takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, "
                            "44100 and 48000 Hz"
                         << "libmp3lame takes 1 and 2 channels";
    QTest::newRow("AC3") << "AC3"
                         << QStringList{"samplingRate8000Radio",   "samplingRate16000Radio",
                                        "samplingRate22050Radio",  "samplingRate96000Radio",
                                        "samplingRate192000Radio", "surround71Radio"}
                         << "ac3 takes 32000, 44100 and 48000 Hz"
                         << "ac3 takes 1, 2, 3, 4, 5 and 6 channels";
    QTest::newRow("FLAC takes everything") << "FLAC" << QStringList{} << ""
                                           << "";
    QTest::newRow("Original encodes nothing") << "Original" << QStringList{} << ""
                                              << "";
}

void TestAudioSettingsDialog::choicesFollowTheProfilesEncoder()
{
    QFETCH(QString, profile);
    QFETCH(QStringList, greyed);
    QFETCH(QString, rateNote);
    QFETCH(QString, channelsNote);
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    // The window follows the main window's profile while it is open: from another one to this.
    dialog->setProfile("OPUS");
    // Passing through OPUS and AC3 first, which disable different buttons, checks that a switch
    // re-enables whatever the new profile allows and clears the old tooltips.
    dialog->setProfile("AC3");
    dialog->setProfile(profile);
    const QList<QRadioButton*> radios = dialog->findChildren<QRadioButton*>();
    // A floor on the count, so a short or empty list cannot let the loop pass without checking
    // anything.
    QVERIFY(radios.size() >= 17);
    for (QRadioButton* radio : radios) {
        const QString name = radio->objectName();
        QVERIFY2(radio->isEnabled() == !greyed.contains(name), qPrintable(name));
        // Any button not named samplingRate… is held to the channels note, which matters only when
        // that button is disabled.
        const QString note = name.startsWith("samplingRate") ? rateNote : channelsNote;
        QCOMPARE(radio->toolTip(), greyed.contains(name) ? note : QString());
    }
    // Closed so that cleanup's deferred deletes remove it.
    dialog->close();
}

void TestAudioSettingsDialog::partIsStoredOnlyWhenItReads_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("fromMarked");
    QTest::addColumn<bool>("toMarked");
    QTest::addColumn<QString>("says"); // the start of the line under the times; empty: none
    QTest::addColumn<QString>("storedFrom");
    QTest::addColumn<QString>("storedTo");
    // Before each row, 0:05 to 0:10 is stored, and rows that do not read leave it in place; a
    // leading minus counts back from the end, and an empty From stores nothing, as does an empty
    // To.
    const QString forms = "A time is h:mm:ss.fff, mm:ss or seconds";
    const QString backwards = "The part ends where or before it starts";
    // Stored before: 0:05 to 0:10.
    QTest::newRow("both times") << "1:30"
                                << "-0:30" << false << false << ""
                                << "1:30"
                                << "-0:30";
    QTest::newRow("emptied") << ""
                             << "" << false << false << ""
                             << ""
                             << "";
    // Blanks are trimmed before storing, so " 2:05 " stores 2:05, while the edit keeps what was
    // typed.
    QTest::newRow("blanks around") << " 2:05 "
                                   << "9:00 " << false << false << ""
                                   << "2:05"
                                   << "9:00";
    QTest::newRow("from the end to a time") << "-0:30"
                                            << "0:10" << false << false << ""
                                            << "-0:30"
                                            << "0:10";
    QTest::newRow("from unread") << "1:7x"
                                 << "0:20" << true << false << "\"From\" is not a time. " + forms
                                 << "0:05"
                                 << "0:10";
    QTest::newRow("to as a word") << "0:01"
                                  << "end" << false << true << "\"To\" is not a time. " + forms
                                  << "0:05"
                                  << "0:10";
    QTest::newRow("both unread") << "soon"
                                 << "-" << true << true
                                 << "\"From\" and \"To\" are not times. " + forms << "0:05"
                                 << "0:10";
    // Ending at or before the start is refused: 90 and 1:30 are both 90 seconds; an empty From is
    // 0 and so equals a To of 0; -0:30 falls 20 seconds before -0:10.
    QTest::newRow("backwards") << "1:00"
                               << "0:30" << true << true << backwards << "0:05"
                               << "0:10";
    QTest::newRow("same time") << "90"
                               << "1:30" << true << true << backwards << "0:05"
                               << "0:10";
    QTest::newRow("to the very start") << ""
                                       << "0" << false << true << backwards << "0:05"
                                       << "0:10";
    QTest::newRow("both from the end, backwards") << "-0:10"
                                                  << "-0:30" << true << true << backwards << "0:05"
                                                  << "0:10";
}

void TestAudioSettingsDialog::partIsStoredOnlyWhenItReads()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, fromMarked);
    QFETCH(bool, toMarked);
    QFETCH(QString, says);
    QFETCH(QString, storedFrom);
    QFETCH(QString, storedTo);
    // Stored before opening, so the edits show them and Save starts disabled.
    m_settings->setValue(Settings::PartStart, "0:05");
    m_settings->setValue(Settings::PartEnd, "0:10");
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* fromEdit = control<QLineEdit>(dialog, "partFromEdit");
    auto* toEdit = control<QLineEdit>(dialog, "partToEdit");
    auto* problem = control<QLabel>(dialog, "partProblemLabel");
    auto* saveButton = control<QPushButton>(dialog, "saveButton");
    QCOMPARE(fromEdit->text(), QStringLiteral("0:05"));
    QCOMPARE(toEdit->text(), QStringLiteral("0:10"));
    QVERIFY(!saveButton->isEnabled());

    // Stereo composes -ac 2 and enables Save, so every row saves.
    QTest::mouseClick(control<QRadioButton>(dialog, "stereoRadio"), Qt::LeftButton);
    fromEdit->clear();
    QTest::keyClicks(fromEdit, from);
    toEdit->clear();
    QTest::keyClicks(toEdit, to);
    // Marked while typed, before anything is saved.
    QCOMPARE(fromEdit->property("problem").toBool(), fromMarked);
    QCOMPARE(toEdit->property("problem").toBool(), toMarked);
    // The label shows exactly when there is something to say, and is empty and hidden otherwise.
    QCOMPARE(problem->isVisible(), !says.isEmpty());
    if (says.isEmpty()) {
        QCOMPARE(problem->text(), QString());
    } else {
        QVERIFY2(problem->text().startsWith(says), qPrintable(problem->text()));
        QVERIFY(problem->text().endsWith("The part is not saved until this is put right."));
    }

    // The other values are saved whatever the part holds; the part only when it reads.
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The parameters are stored even when the part is refused.
    QCOMPARE(m_parameters, QStringLiteral("-ac 2"));
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("-ac 2"));
    QCOMPARE(storedValue("PartStart"), storedFrom);
    QCOMPARE(storedValue("PartEnd"), storedTo);
    // A refused part leaves Save enabled for another try.
    QCOMPARE(saveButton->isEnabled(), !says.isEmpty());
    // The edits keep the typed text, blanks included, even though stored times are trimmed.
    QCOMPARE(fromEdit->text(), from);
    QCOMPARE(toEdit->text(), to);
    QVERIFY(dialog->isVisible());
    QVERIFY(m_recorder->boxes.isEmpty());
    if (says.isEmpty())
        return;

    // Put right: the marks go, and Save stores the part.
    fromEdit->clear();
    // setText also rechecks, so the marks follow any change of text, not just typing; -0:01.5 is a
    // second and a half before the end, after an empty start.
    toEdit->setText("-0:01.5");
    QVERIFY(!fromEdit->property("problem").toBool());
    QVERIFY(!toEdit->property("problem").toBool());
    QVERIFY(!problem->isVisible());
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(storedValue("PartStart"), QString());
    QCOMPARE(storedValue("PartEnd"), QStringLiteral("-0:01.5"));
    QVERIFY(!saveButton->isEnabled());
}

void TestAudioSettingsDialog::storedPartShowsAsItReads()
{
    // Edited by hand: a start that is no time is the source's start, shown as nothing.
    QVERIFY(testfiles::write(settingsPath(), "[Settings]\r\nPartStart=1:7x\r\nPartEnd= -0:30\r\n"));
    // A Settings loaded from the hand-written file replaces the empty one from init.
    m_settings.emplace(IniFile::load(settingsPath()));
    QPointer<AudioSettingsDialog> dialog =
        openAudioSettings(m_mainWindow.get(), *m_settings, m_parameters);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The start that does not read shows as empty, and the end shows with its blank trimmed;
    // neither is marked as a problem.
    QCOMPARE(control<QLineEdit>(dialog, "partFromEdit")->text(), QString());
    QCOMPARE(control<QLineEdit>(dialog, "partToEdit")->text(), QStringLiteral("-0:30"));
    QVERIFY(!control<QLabel>(dialog, "partProblemLabel")->isVisible());
    QVERIFY(!control<QPushButton>(dialog, "saveButton")->isEnabled());
    QVERIFY(m_recorder->boxes.isEmpty());
}

// Builds the application object and runs each private slot, with init before each one and cleanup
// after.
QTEST_MAIN(TestAudioSettingsDialog)
#include "test_audiosettingsdialog.moc"
