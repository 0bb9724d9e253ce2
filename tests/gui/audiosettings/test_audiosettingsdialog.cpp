#include "boxrecorder.h"
#include "core/appstate.h"
#include "core/inifile.h"
#include "gui/audiosettings/audiosettingsdialog.h"
#include "testfiles.h"
#include "widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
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

QImage picture(const QIcon& icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(48, 48), mode).toImage();
}

// Deletes the windows that asked for it when they closed.
void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestFormAudioSettings : public QObject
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

private:
    QString settingsPath() const { return m_dir->filePath("settings.ini"); }
    QString storedValue(const QString& key) const
    {
        return IniFile::load(settingsPath()).readString("Settings", key, "<absent>");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_mainWindow;
    std::optional<BoxRecorder> m_recorder;
};

void TestFormAudioSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppState::SettingsIni = std::make_unique<IniFile>(settingsPath());
    AppState::FFmpegParameters.clear();
    m_mainWindow = std::make_unique<QWidget>();
    m_recorder.emplace();
}

void TestFormAudioSettings::cleanup()
{
    m_recorder.reset();
    m_mainWindow.reset();
    deleteClosedWindows();
    AppState::SettingsIni.reset();
}

void TestFormAudioSettings::windowLayout()
{
    QPointer<TFormAudioSettings> form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->objectName(), QStringLiteral("FormAudioSettings"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Audio Settings"));
    QCOMPARE(form->parentWidget(), m_mainWindow.get());
    QVERIFY(form->isWindow());

    // Only a close box.
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Modeless: other windows stay usable.
    QVERIFY(!form->isModal());
    QCOMPARE(form->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Fixed size, in the middle of the screen.
    const QSize size = form->size();
    QCOMPARE(form->minimumSize(), size);
    QCOMPARE(form->maximumSize(), size);
    form->resize(size + QSize(100, 50));
    QCOMPARE(form->size(), size);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Placed before the window had its frame: off by the frame's width at most.
    const QPoint offCentre = form->geometry().center() - centre;
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    // Groups top to bottom, then the parameters and the buttons.
    const QList<QWidget*> topToBottom{form->Panel1, form->Panel2, form->Panel3, form->Panel4,
                                      form->Label5, form->Edit1,  form->Button1};
    for (qsizetype i = 1; i < topToBottom.size(); ++i)
        QVERIFY2(topToBottom[i - 1]->geometry().bottom() < topToBottom[i]->geometry().top(),
                 qPrintable(topToBottom[i]->objectName()));
    QCOMPARE(form->Label5->text(), QStringLiteral("FFmpeg Parameters:"));
    QVERIFY(form->Edit1->maxLength() >= std::numeric_limits<int>::max());
    QCOMPARE(form->Button1->text(), QStringLiteral("Save"));
    QCOMPARE(form->Button2->text(), QStringLiteral("Close"));
    QVERIFY(form->Button1->geometry().right() < form->Button2->geometry().left());

    // Save has a picture of its own for the disabled look.
    const QIcon icon = form->Button1->icon();
    QCOMPARE(picture(icon, QIcon::Normal), picture(QIcon(":/icons/save48.svg"), QIcon::Normal));
    QCOMPARE(picture(icon, QIcon::Disabled),
             picture(QIcon(":/icons/saveblack48.svg"), QIcon::Normal));
    QVERIFY(picture(icon, QIcon::Normal) != picture(icon, QIcon::Disabled));
}

void TestFormAudioSettings::groupsOfferTheirChoices_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons"); // object name|caption, left to right

    QTest::newRow("bitrate") << "Panel1"
                             << "Label1"
                             << "Bitrate:"
                             << QStringList{"RadioButton1|Auto",     "RadioButton2|128 Kbps",
                                            "RadioButton3|160 Kbps", "RadioButton4|192 Kbps",
                                            "RadioButton5|256 Kbps", "RadioButton6|320 Kbps"};
    QTest::newRow("control") << "Panel2"
                             << "Label2"
                             << "Bitrate Control:"
                             << QStringList{"RadioButton25|Auto",
                                            "RadioButton22|Variable Bit Rate (VBR)",
                                            "RadioButton23|Average Bit Rate (ABR)"};
    QTest::newRow("sampling rate")
        << "Panel3"
        << "Label3"
        << "Sampling Rate:"
        << QStringList{"RadioButton15|Auto",     "RadioButton7|8 kHz",   "RadioButton8|16 kHz",
                       "RadioButton9|22.05 kHz", "RadioButton10|32 kHz", "RadioButton11|44.1 kHz",
                       "RadioButton12|48 kHz",   "RadioButton13|96 kHz", "RadioButton14|192 kHz"};
    QTest::newRow("channels") << "Panel4"
                              << "Label4"
                              << "Audio Channels:"
                              << QStringList{"RadioButton21|Auto", "RadioButton16|Mono",
                                             "RadioButton17|Stereo", "RadioButton18|5.1 Surround",
                                             "RadioButton20|7.1 Surround"};
}

void TestFormAudioSettings::groupsOfferTheirChoices()
{
    QFETCH(QString, panel);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);

    TFormAudioSettings form(m_mainWindow.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* group = form.findChild<QWidget*>(panel);
    QVERIFY(group);
    auto* title = group->findChild<QLabel*>(label);
    QVERIFY(title);
    QCOMPARE(title->text(), caption);

    QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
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
    QTest::mouseClick(radios.last(), Qt::LeftButton);
    QVERIFY(radios.last()->isChecked());
}

void TestFormAudioSettings::saveEnabledOnOpenOnlyWithParameters_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::newRow("none") << "";
    QTest::newRow("some") << "-ac 1 -ar 22050";
    QTest::newRow("a blank") << " ";
}

void TestFormAudioSettings::saveEnabledOnOpenOnlyWithParameters()
{
    QFETCH(QString, parameters);
    AppState::FFmpegParameters = parameters;
    TFormAudioSettings form(m_mainWindow.get());
    QCOMPARE(form.Edit1->text(), parameters);
    QCOMPARE(form.Button1->isEnabled(), !parameters.isEmpty());
    for (const QRadioButton* autoButton :
         {form.RadioButton1, form.RadioButton25, form.RadioButton15, form.RadioButton21})
        QVERIFY(autoButton->isChecked());
    // Opening writes nothing.
    QVERIFY(!QFileInfo::exists(settingsPath()));
}

void TestFormAudioSettings::clicksComposeParameters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("composed");

    QTest::newRow("all four groups")
        << "-vn" << QStringList{"RadioButton17", "RadioButton4", "RadioButton11", "RadioButton22"}
        << "-ac 2 -b:a 192k -ar 44100 -q:a 0";
    QTest::newRow("channels always first")
        << "" << QStringList{"RadioButton23", "RadioButton13", "RadioButton5", "RadioButton20"}
        << "-ac 8 -b:a 256k -ar 96000 -abr 1";
    QTest::newRow("sampling rate only") << "x" << QStringList{"RadioButton12"} << "-ar 48000";
    QTest::newRow("mono") << "" << QStringList{"RadioButton16"} << "-ac 1";
    QTest::newRow("mono and 320") << "" << QStringList{"RadioButton6", "RadioButton16"}
                                  << "-ac 1 -b:a 320k";
    QTest::newRow("control only") << "-q:a 9" << QStringList{"RadioButton23"} << "-abr 1";
    QTest::newRow("latest choice in a group")
        << "" << QStringList{"RadioButton7", "RadioButton18", "RadioButton14", "RadioButton2"}
        << "-ac 6 -b:a 128k -ar 192000";
    QTest::newRow("back to auto") << ""
                                  << QStringList{"RadioButton16", "RadioButton8", "RadioButton22",
                                                 "RadioButton21", "RadioButton25"}
                                  << "-ar 16000";
    QTest::newRow("more rates") << ""
                                << QStringList{"RadioButton9", "RadioButton3", "RadioButton10",
                                               "RadioButton16"}
                                << "-ac 1 -b:a 160k -ar 32000";
    QTest::newRow("sampling rate back to auto")
        << "" << QStringList{"RadioButton11", "RadioButton4", "RadioButton15"} << "-b:a 192k";
    QTest::newRow("auto clears typed text") << "-ac 1 custom" << QStringList{"RadioButton1"} << "";
    QTest::newRow("auto with nothing typed") << "" << QStringList{"RadioButton21"} << "";
}

void TestFormAudioSettings::clicksComposeParameters()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, clicks);
    QFETCH(QString, composed);

    QPointer<TFormAudioSettings> form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::keyClicks(form->Edit1, typed);
    QCOMPARE(form->Edit1->text(), typed);
    QCOMPARE(form->Button1->isEnabled(), !typed.isEmpty());

    for (const QString& name : clicks) {
        auto* radio = form->findChild<QRadioButton*>(name);
        QVERIFY2(radio, qPrintable(name));
        QTest::mouseClick(radio, Qt::LeftButton);
        QVERIFY2(radio->isChecked(), qPrintable(name));
    }
    QCOMPARE(form->Edit1->text(), composed);
    QVERIFY(form->Button1->isEnabled());
    // Composing alone stores nothing.
    QCOMPARE(AppState::FFmpegParameters, QString());
    QVERIFY(!QFileInfo::exists(settingsPath()));
}

void TestFormAudioSettings::saveStoresTextAsTyped()
{
    AppState::SettingsIni->writeString("Settings", "Destination", "/music");
    QPointer<TFormAudioSettings> form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::mouseClick(form->RadioButton16, Qt::LeftButton);
    form->Edit1->setCursorPosition(0);
    QTest::keyClicks(form->Edit1, "  ");
    form->Edit1->end(false);
    QTest::keyClicks(form->Edit1, " -vn ");
    const QString typed = "  -ac 1 -vn ";
    QCOMPARE(form->Edit1->text(), typed);

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(AppState::FFmpegParameters, typed);
    QVERIFY(!form->Button1->isEnabled());
    QVERIFY(form->isVisible());
    const QByteArray bytes = testfiles::read(settingsPath());
    QVERIFY2(bytes.contains("Destination=/music\r\nFFmpegParameters=  -ac 1 -vn \r\n"),
             bytes.constData());
    QVERIFY(m_recorder->boxes.isEmpty());

    // A change after saving makes Save available again.
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QVERIFY(form->Button1->isEnabled());
}

void TestFormAudioSettings::closingDropsUnsavedText_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close box";
}

void TestFormAudioSettings::closingDropsUnsavedText()
{
    QFETCH(QString, how);
    AppState::FFmpegParameters = "-ac 2";
    AppState::SettingsIni->writeString("Settings", "FFmpegParameters", "-ac 2");
    const QByteArray before = testfiles::read(settingsPath());

    QPointer<TFormAudioSettings> form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::mouseClick(form->RadioButton12, Qt::LeftButton);
    QCOMPARE(form->Edit1->text(), QStringLiteral("-ar 48000"));

    if (how == "button")
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(form->Edit1, Qt::Key_Escape);
    else
        QVERIFY(form->windowHandle()->close());

    QVERIFY(!form || form->isHidden());
    deleteClosedWindows();
    QVERIFY(form.isNull());
    QCOMPARE(AppState::FFmpegParameters, QStringLiteral("-ac 2"));
    QCOMPARE(testfiles::read(settingsPath()), before);
}

void TestFormAudioSettings::eachOpeningMakesAnotherWindow()
{
    QPointer<TFormAudioSettings> first = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QTest::mouseClick(first->RadioButton17, Qt::LeftButton);

    QPointer<TFormAudioSettings> second = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QVERIFY(first != second);
    QVERIFY(first->isVisible());
    QVERIFY(second->isVisible());
    // Each window has its own choices.
    QCOMPARE(first->Edit1->text(), QStringLiteral("-ac 2"));
    QCOMPARE(second->Edit1->text(), QString());
    QVERIFY(second->RadioButton21->isChecked());

    // Windows are not kept once closed, however often the user opens one.
    first->close();
    deleteClosedWindows();
    QVERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
}

void TestFormAudioSettings::reopeningShowsSavedTextWithAllAuto()
{
    QPointer<TFormAudioSettings> form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    for (QRadioButton* radio :
         {form->RadioButton18, form->RadioButton5, form->RadioButton9, form->RadioButton22})
        QTest::mouseClick(radio, Qt::LeftButton);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    deleteClosedWindows();
    QVERIFY(form.isNull());

    form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->Edit1->text(), QStringLiteral("-ac 6 -b:a 256k -ar 22050 -q:a 0"));
    for (const QRadioButton* autoButton :
         {form->RadioButton1, form->RadioButton25, form->RadioButton15, form->RadioButton21})
        QVERIFY(autoButton->isChecked());
    QVERIFY(form->Button1->isEnabled());
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("-ac 6 -b:a 256k -ar 22050 -q:a 0"));
}

void TestFormAudioSettings::rememberAudioSettingsFlips_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("called") << false;
    // A checkable item flips its own mark before the handler runs.
    QTest::newRow("menu item triggered") << true;
}

void TestFormAudioSettings::rememberAudioSettingsFlips()
{
    QFETCH(bool, throughMenu);
    AppState::FFmpegParameters = "-ac 1";
    QAction item("Remember Audio Settings");
    item.setCheckable(true);
    QObject::connect(&item, &QAction::triggered, [&item] { RememberAudioSettingsClick(&item); });
    const auto click = [&] {
        if (throughMenu)
            item.trigger();
        else
            RememberAudioSettingsClick(&item);
    };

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
    QCOMPARE(AppState::FFmpegParameters, QStringLiteral("-ac 1"));
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("<absent>"));
    QVERIFY(m_recorder->boxes.isEmpty());
}

void TestFormAudioSettings::failedSaveShowsErrorBox()
{
    QApplication::setApplicationName("Tonewright");
    // A folder where the file should be: no file can be made under that name.
    QVERIFY(QDir().mkdir(settingsPath()));
    QPointer<TFormAudioSettings> form = OpenAudioSettings(m_mainWindow.get());
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::mouseClick(form->RadioButton17, Qt::LeftButton);

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(m_recorder->boxes.size(), 1);
    QCOMPARE(m_recorder->boxes[0].icon, MessageBoxes::Icon::Error);
    QCOMPARE(m_recorder->boxes[0].caption, QStringLiteral("Tonewright"));
    QVERIFY2(m_recorder->boxes[0].text.startsWith(
                 QStringLiteral("Cannot create file \"%1\". ").arg(settingsPath())),
             qPrintable(m_recorder->boxes[0].text));
    // In use from now on, and Save stays available for another try.
    QCOMPARE(AppState::FFmpegParameters, QStringLiteral("-ac 2"));
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(form->isVisible());
    QVERIFY(QFileInfo(settingsPath()).isDir());

    QVERIFY(QDir().rmdir(settingsPath()));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(m_recorder->boxes.size(), 1);
    QVERIFY(!form->Button1->isEnabled());
    QCOMPARE(storedValue("FFmpegParameters"), QStringLiteral("-ac 2"));
}

QTEST_MAIN(TestFormAudioSettings)
#include "test_audiosettingsdialog.moc"
