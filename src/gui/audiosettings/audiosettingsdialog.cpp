#include "gui/audiosettings/audiosettingsdialog.h"

#include "core/appstate.h"
#include "core/settingsfolder.h"
#include "engine/audioparameters.h"
#include "widgets/linebreakfilter.h"
#include "widgets/messageboxes.h"

#include <QAction>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <limits>

namespace {

const QString kFFmpegParametersKey = QStringLiteral("FFmpegParameters");
const QString kRememberKey = QStringLiteral("RememberAudioSettings");

QIcon saveIcon()
{
    // A picture of its own for the disabled button rather than a greyed-out copy.
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/save48.svg"), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/icons/saveblack48.svg"), QSize(), QIcon::Disabled);
    return icon;
}

} // namespace

TFormAudioSettings::TFormAudioSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormAudioSettings"));
    setWindowTitle(QStringLiteral("Audio Settings"));
    setModal(false);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    createControls();

    for (QButtonGroup* group : {m_bitrate, m_control, m_samplingRate, m_channels}) {
        const auto buttons = group->buttons();
        for (QAbstractButton* button : buttons)
            connect(button, &QAbstractButton::clicked, this,
                    guarded([this] { RadioButton1Click(); }));
    }
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));

    FormCreate();
}

QButtonGroup* TFormAudioSettings::addGroup(QWidget*& panel, QLabel*& label, const char* panelName,
                                           const char* labelName, const QString& caption,
                                           const QList<Choice>& choices)
{
    panel = new QWidget(this);
    panel->setObjectName(QLatin1String(panelName));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(4);

    label = new QLabel(caption, panel);
    label->setObjectName(QLatin1String(labelName));
    panelLayout->addWidget(label);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* group = new QButtonGroup(panel);
    for (const Choice& choice : choices) {
        auto* button = new QRadioButton(choice.caption, panel);
        button->setObjectName(QLatin1String(choice.objectName));
        group->addButton(button);
        m_arguments.insert(button, choice.argument);
        row->addWidget(button);
        *choice.button = button;
    }
    row->addStretch();
    panelLayout->addLayout(row);
    return group;
}

void TFormAudioSettings::createControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // The window keeps the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_bitrate = addGroup(
        Panel1, Label1, "Panel1", "Label1", QStringLiteral("Bitrate:"),
        {{"RadioButton1", QStringLiteral("Auto"), QString(), &RadioButton1},
         {"RadioButton2", QStringLiteral("128 Kbps"), QStringLiteral("-b:a 128k"), &RadioButton2},
         {"RadioButton3", QStringLiteral("160 Kbps"), QStringLiteral("-b:a 160k"), &RadioButton3},
         {"RadioButton4", QStringLiteral("192 Kbps"), QStringLiteral("-b:a 192k"), &RadioButton4},
         {"RadioButton5", QStringLiteral("256 Kbps"), QStringLiteral("-b:a 256k"), &RadioButton5},
         {"RadioButton6", QStringLiteral("320 Kbps"), QStringLiteral("-b:a 320k"), &RadioButton6}});
    m_control = addGroup(Panel2, Label2, "Panel2", "Label2", QStringLiteral("Bitrate Control:"),
                         {{"RadioButton25", QStringLiteral("Auto"), QString(), &RadioButton25},
                          {"RadioButton22", QStringLiteral("Variable Bit Rate (VBR)"),
                           QStringLiteral("-q:a 0"), &RadioButton22},
                          {"RadioButton23", QStringLiteral("Average Bit Rate (ABR)"),
                           QStringLiteral("-abr 1"), &RadioButton23}});
    m_samplingRate = addGroup(
        Panel3, Label3, "Panel3", "Label3", QStringLiteral("Sampling Rate:"),
        {{"RadioButton15", QStringLiteral("Auto"), QString(), &RadioButton15},
         {"RadioButton7", QStringLiteral("8 kHz"), QStringLiteral("-ar 8000"), &RadioButton7},
         {"RadioButton8", QStringLiteral("16 kHz"), QStringLiteral("-ar 16000"), &RadioButton8},
         {"RadioButton9", QStringLiteral("22.05 kHz"), QStringLiteral("-ar 22050"), &RadioButton9},
         {"RadioButton10", QStringLiteral("32 kHz"), QStringLiteral("-ar 32000"), &RadioButton10},
         {"RadioButton11", QStringLiteral("44.1 kHz"), QStringLiteral("-ar 44100"), &RadioButton11},
         {"RadioButton12", QStringLiteral("48 kHz"), QStringLiteral("-ar 48000"), &RadioButton12},
         {"RadioButton13", QStringLiteral("96 kHz"), QStringLiteral("-ar 96000"), &RadioButton13},
         {"RadioButton14", QStringLiteral("192 kHz"), QStringLiteral("-ar 192000"),
          &RadioButton14}});
    m_channels = addGroup(
        Panel4, Label4, "Panel4", "Label4", QStringLiteral("Audio Channels:"),
        {{"RadioButton21", QStringLiteral("Auto"), QString(), &RadioButton21},
         {"RadioButton16", QStringLiteral("Mono"), QStringLiteral("-ac 1"), &RadioButton16},
         {"RadioButton17", QStringLiteral("Stereo"), QStringLiteral("-ac 2"), &RadioButton17},
         {"RadioButton18", QStringLiteral("5.1 Surround"), QStringLiteral("-ac 6"), &RadioButton18},
         {"RadioButton20", QStringLiteral("7.1 Surround"), QStringLiteral("-ac 8"),
          &RadioButton20}});
    layout->addWidget(Panel1);
    layout->addWidget(Panel2);
    layout->addWidget(Panel3);
    layout->addWidget(Panel4);

    Label5 = new QLabel(QStringLiteral("FFmpeg Parameters:"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The user may type any arguments, however long.
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    // Pasted lines become arguments side by side; none reaches the settings file.
    DropLineBreaks(Edit1, QStringLiteral(" "));
    auto* parameters = new QVBoxLayout;
    parameters->setSpacing(4);
    parameters->addWidget(Label5);
    parameters->addWidget(Edit1);
    layout->addLayout(parameters);

    Button1 = new QPushButton(saveIcon(), QStringLiteral("Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setIconSize(QSize(24, 24));
    Button2 = new QPushButton(QStringLiteral("Close"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Return in the edit must not save or close; Escape closes through QDialog.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    layout->activate();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormAudioSettings::FormCreate()
{
    // Every group starts at "Auto"; the edit shows the parameters in use, which makes Save
    // available at once when there are any.
    for (QRadioButton* autoButton : {RadioButton1, RadioButton25, RadioButton15, RadioButton21})
        autoButton->setChecked(true);
    Button1->setEnabled(false);
    Edit1->setText(AppState::FFmpegParameters);
}

QString TFormAudioSettings::selectedArgument(const QButtonGroup* group) const
{
    return m_arguments.value(group->checkedButton());
}

void TFormAudioSettings::RadioButton1Click()
{
    AudioChoice choice;
    choice.channels = selectedArgument(m_channels);
    choice.bitrate = selectedArgument(m_bitrate);
    choice.samplingRate = selectedArgument(m_samplingRate);
    choice.control = selectedArgument(m_control);
    Edit1->setText(composeAudioParameters(choice));
    Button1->setEnabled(true);
}

void TFormAudioSettings::Edit1Change()
{
    Button1->setEnabled(true);
}

void TFormAudioSettings::Button1Click()
{
    // Kept as typed: the text goes to FFmpeg's command line as it is.
    const QString text = Edit1->text();
    AppState::FFmpegParameters = text;
    AppState::SettingsIni->writeString(kSettingsSection, kFFmpegParametersKey, text);
    Button1->setEnabled(false);
}

void TFormAudioSettings::Button2Click()
{
    close();
}

TFormAudioSettings* OpenAudioSettings(QWidget* parent)
{
    // A fresh window each time, showing the parameters in use; closing it throws away what
    // was not saved.
    auto* form = new TFormAudioSettings(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    form->activateWindow();
    return form;
}

void RememberAudioSettingsClick(QAction* item)
{
    const bool remembered = AppState::SettingsIni->readString(kSettingsSection, kRememberKey,
                                                              QString()) == QLatin1String("ON");
    // The check mark follows the value in memory even when the file cannot be written.
    item->setChecked(!remembered);
    AppState::SettingsIni->writeString(kSettingsSection, kRememberKey,
                                       remembered ? QStringLiteral("OFF") : QStringLiteral("ON"));
}
