#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class Settings;

// The audio settings window: radio buttons compose FFmpeg's audio parameters into an edit the
// user may also type in, and Save makes the text the one conversions use and stores it. The
// "Part" group holds where each source's part starts and ends, stored by Save too once both
// read as times in order.
class AudioSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // currentParameters: the FFmpeg parameters conversions use, shown at first and replaced by
    // Save. Both it and the settings must outlive the window.
    AudioSettingsDialog(Settings& settings, QString& currentParameters, QWidget* parent = nullptr);

    // The profile chosen in the main window: "Original" uses none of these settings, and the
    // window says so while it is chosen. Sample rates and channel counts the profile's encoder
    // does not take are greyed out, with a tooltip saying what it takes.
    void setProfile(const QString& profile);
    // Whether a batch is running: it keeps the settings it started with, and the window says
    // that changes apply to the next one.
    void setBatchRunning(bool running);

private:
    // One choice of a group: its radio button's name and caption, and the FFmpeg argument it
    // stands for (empty for "Auto", which comes first).
    struct Choice
    {
        const char* objectName;
        QString caption;
        QString argument;
    };
    // A panel with its caption and the choices side by side, added to the layout; its "Auto"
    // button goes to autoButton.
    QButtonGroup* addGroup(QVBoxLayout* layout, const char* panelName, const char* labelName,
                           const QString& caption, const QList<Choice>& choices,
                           QRadioButton*& autoButton);
    void createControls();
    void showParametersInUse();
    QString selectedArgument(const QButtonGroup* group) const;
    // Greys out the choices of the group ("-ar 96000") whose number takes() refuses.
    void offerOnly(const QButtonGroup* group, const std::function<bool(int)>& takes,
                   const QString& why);
    void composeParameters();
    // Marks the part's times that cannot be read, or both when the part ends before it starts,
    // and says why; answers whether the part may be stored.
    bool checkPart();
    void save();

    QLabel* originalNoteLabel = nullptr;
    QLabel* batchNoteLabel = nullptr;
    QRadioButton* autoBitrateRadio = nullptr;
    QRadioButton* autoBitrateControlRadio = nullptr;
    QRadioButton* autoSamplingRateRadio = nullptr;
    QRadioButton* autoChannelsRadio = nullptr;
    QLineEdit* parametersEdit = nullptr;
    QGroupBox* partGroup = nullptr;
    QLineEdit* partFromEdit = nullptr;
    QLineEdit* partToEdit = nullptr;
    QLabel* partProblemLabel = nullptr; // what is wrong with the part, while anything is
    QPushButton* saveButton = nullptr;
    QPushButton* closeButton = nullptr;

    Settings& m_settings;
    QString& m_currentParameters;
    QButtonGroup* m_bitrateGroup = nullptr;
    QButtonGroup* m_bitrateControlGroup = nullptr;
    QButtonGroup* m_samplingRateGroup = nullptr;
    QButtonGroup* m_channelsGroup = nullptr;
    QHash<const QAbstractButton*, QString> m_arguments;
};

// Opens a new modeless audio settings window over the parent. It is deleted when it closes.
AudioSettingsDialog* openAudioSettings(QWidget* parent, Settings& settings,
                                       QString& currentParameters);

// The "Remember Audio Settings" menu item: flips the stored decision and shows it as the item's
// check mark. The stored value decides, not the item's state, so a checkable item that Qt has
// already toggled ends up right as well.
void toggleRememberAudioSettings(QAction* item, Settings& settings);
