#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The audio settings window: radio buttons compose FFmpeg's audio parameters into an edit the
// user may also type in, and Save makes the text the one conversions use.
class TFormAudioSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TFormAudioSettings(QWidget* parent = nullptr);

    // Controls, under the names the rest of the program knows them by.
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QRadioButton* RadioButton6 = nullptr;

    QWidget* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* RadioButton25 = nullptr;
    QRadioButton* RadioButton22 = nullptr;
    QRadioButton* RadioButton23 = nullptr;

    QWidget* Panel3 = nullptr;
    QLabel* Label3 = nullptr;
    QRadioButton* RadioButton15 = nullptr;
    QRadioButton* RadioButton7 = nullptr;
    QRadioButton* RadioButton8 = nullptr;
    QRadioButton* RadioButton9 = nullptr;
    QRadioButton* RadioButton10 = nullptr;
    QRadioButton* RadioButton11 = nullptr;
    QRadioButton* RadioButton12 = nullptr;
    QRadioButton* RadioButton13 = nullptr;
    QRadioButton* RadioButton14 = nullptr;

    QWidget* Panel4 = nullptr;
    QLabel* Label4 = nullptr;
    QRadioButton* RadioButton21 = nullptr;
    QRadioButton* RadioButton16 = nullptr;
    QRadioButton* RadioButton17 = nullptr;
    QRadioButton* RadioButton18 = nullptr;
    QRadioButton* RadioButton20 = nullptr;

    QLabel* Label5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr; // Save
    QPushButton* Button2 = nullptr; // Close

    void FormCreate();
    void RadioButton1Click();
    void Edit1Change();
    void Button1Click();
    void Button2Click();

private:
    // One group of choices: a panel with its caption and radio buttons side by side.
    struct Choice
    {
        const char* objectName;
        QString caption;
        QString argument; // empty for "Auto"
        QRadioButton** button;
    };
    QButtonGroup* addGroup(QWidget*& panel, QLabel*& label, const char* panelName,
                           const char* labelName, const QString& caption,
                           const QList<Choice>& choices);
    void createControls();
    QString selectedArgument(const QButtonGroup* group) const;

    QButtonGroup* m_bitrate = nullptr;
    QButtonGroup* m_control = nullptr;
    QButtonGroup* m_samplingRate = nullptr;
    QButtonGroup* m_channels = nullptr;
    QHash<const QAbstractButton*, QString> m_arguments;
};

// Opens a new modeless audio settings window over the parent. It is deleted when it closes.
TFormAudioSettings* OpenAudioSettings(QWidget* parent);

// The "Remember Audio Settings" menu item: flips the stored decision, writing "ON" or "OFF" as
// RememberAudioSettings, and shows it as the item's check mark. The stored value decides, not
// the item's state, so a checkable item that Qt has already toggled ends up right as well.
void RememberAudioSettingsClick(QAction* item);
