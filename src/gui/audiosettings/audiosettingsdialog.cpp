/*
 * Builds and runs the audio settings window. Four radio groups record each button's FFmpeg
 * argument in m_arguments, and any click rebuilds the parameters edit from all four checked
 * buttons through composeAudioParameters. The two part edits are checked on every change by
 * checkPart, which sets a "problem" property that the part group's style sheet draws as a coloured
 * border, and explains the problem in a label. Save stores the edit's text in the shared current
 * parameters and in the settings first, and stores the part times only when checkPart passes. The
 * constructor must build the widgets before it connects them and fills them in.
 */
#include "gui/audiosettings/audiosettingsdialog.h"

#include "core/settings.h"
#include "engine/audioparameters.h"
#include "engine/conversionplan.h"
#include "engine/encodercapabilities.h"
#include "engine/parttime.h"
#include "widgets/colourscheme.h"
#include "widgets/linebreakfilter.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>

namespace {

QIcon saveIcon()
{
    // A picture of its own for the disabled button rather than a greyed-out copy.
    QIcon icon;
    Pictures::addToIcon(icon, QStringLiteral("save48"), QIcon::Normal);
    // The black picture is registered for the Disabled mode, so the button shows it whenever Save
    // is unavailable.
    Pictures::addToIcon(icon, QStringLiteral("saveblack48"), QIcon::Disabled);
    return icon;
}

void markProblem(QLineEdit* edit, bool problem)
{
    // An unset property reads as false, so an edit that was never marked counts as unmarked;
    // returning early on no change keeps typing from re-polishing the edit on every keystroke.
    if (edit->property("problem").toBool() == problem)
        return;
    edit->setProperty("problem", problem);
    // The style sheet reads the property only when the edit is polished anew.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

// The time as settings.ini holds it, for the edit: empty when it does not read as one.
QString storedTime(const QString& text)
{
    // A stored value is shown trimmed only when parsePartTime reads it; otherwise the edit is left
    // empty, which means the source's start or end.
    return parsePartTime(text) ? text.trimmed() : QString();
}

} // namespace

// CustomizeWindowHint drops the default decorations, so the window gets only a title bar and a
// close button.
AudioSettingsDialog::AudioSettingsDialog(Settings& settings, QString& currentParameters,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_settings(settings), m_currentParameters(currentParameters)
{
    setObjectName(QStringLiteral("audioSettingsDialog"));
    setWindowTitle(QStringLiteral("Audio Settings"));
    setModal(false);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    // The connections below and showParametersInUse use the widget and group pointers that
    // createControls sets, so it has to run first.
    createControls();

    // Only clicked is connected, which Qt emits for user clicks but not for setChecked, so
    // checking the Auto buttons in code does not overwrite the edit.
    for (QButtonGroup* group :
         {m_bitrateGroup, m_bitrateControlGroup, m_samplingRateGroup, m_channelsGroup}) {
        const auto buttons = group->buttons();
        for (QAbstractButton* button : buttons)
            connect(button, &QAbstractButton::clicked, this,
                    guarded([this] { composeParameters(); }));
    }
    // Any change, typed or composed, makes Save available.
    connect(parametersEdit, &QLineEdit::textChanged, this,
            guarded([this] { saveButton->setEnabled(true); }));
    // The times are checked on every change, typed or set in code, and Save is enabled even when
    // they are wrong, because Save still stores the parameters then.
    for (QLineEdit* edit : {partFromEdit, partToEdit})
        connect(edit, &QLineEdit::textChanged, this, guarded([this] {
                    checkPart();
                    saveButton->setEnabled(true);
                }));
    connect(saveButton, &QPushButton::clicked, this, guarded([this] { save(); }));
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { close(); }));

    showParametersInUse();
}

// The panel belongs to the dialog and the button group to the panel, so both are deleted with the
// window.
QButtonGroup* AudioSettingsDialog::addGroup(QVBoxLayout* layout, const char* panelName,
                                            const char* labelName, const QString& caption,
                                            const QList<Choice>& choices, QRadioButton*& autoButton)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QLatin1String(panelName));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(4);

    auto* label = new QLabel(caption, panel);
    label->setObjectName(QLatin1String(labelName));
    panelLayout->addWidget(label);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* group = new QButtonGroup(panel);
    for (const Choice& choice : choices) {
        auto* button = new QRadioButton(choice.caption, panel);
        button->setObjectName(QLatin1String(choice.objectName));
        group->addButton(button);
        // Each button's argument goes into m_arguments; selectedArgument and offerOnly look it up
        // there by button.
        m_arguments.insert(button, choice.argument);
        row->addWidget(button);
        // Whichever choice has an empty argument becomes autoButton; if there were several, the
        // last one would win.
        if (choice.argument.isEmpty())
            autoButton = button;
    }
    row->addStretch();
    panelLayout->addLayout(row);
    layout->addWidget(panel);
    return group;
}

void AudioSettingsDialog::createControls()
{
    // One column: the two notes, the four groups, the parameters, the part group, then the
    // buttons.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // The window keeps the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Shown while the profile copies the sound as it is: nothing here is used then.
    originalNoteLabel = new QLabel(
        QStringLiteral("The bitrate, sampling rate, channels and FFmpeg parameters do not apply to "
                       "the \"Original\" profile: it copies the sound as it is, without encoding "
                       "it again."),
        this);
    originalNoteLabel->setObjectName(QStringLiteral("originalNoteLabel"));
    originalNoteLabel->setWordWrap(true);
    originalNoteLabel->setFrameShape(QFrame::StyledPanel);
    originalNoteLabel->setMargin(6);
    originalNoteLabel->hide();
    layout->addWidget(originalNoteLabel);
    // Shown while a batch runs: it goes on with the settings it started with.
    batchNoteLabel = new QLabel(
        QStringLiteral("A conversion is running: changes apply to the next conversion."), this);
    batchNoteLabel->setObjectName(QStringLiteral("batchNoteLabel"));
    batchNoteLabel->setWordWrap(true);
    batchNoteLabel->setFrameShape(QFrame::StyledPanel);
    batchNoteLabel->setMargin(6);
    batchNoteLabel->hide();
    layout->addWidget(batchNoteLabel);

    // Each group's first choice has an empty argument, so addGroup stores it in that group's Auto
    // pointer, which showParametersInUse checks.
    m_bitrateGroup =
        addGroup(layout, "bitratePanel", "bitrateLabel", QStringLiteral("Bitrate:"),
                 {{"autoBitrateRadio", QStringLiteral("Auto"), QString()},
                  {"bitrate128Radio", QStringLiteral("128 Kbps"), QStringLiteral("-b:a 128k")},
                  {"bitrate160Radio", QStringLiteral("160 Kbps"), QStringLiteral("-b:a 160k")},
                  {"bitrate192Radio", QStringLiteral("192 Kbps"), QStringLiteral("-b:a 192k")},
                  {"bitrate256Radio", QStringLiteral("256 Kbps"), QStringLiteral("-b:a 256k")},
                  {"bitrate320Radio", QStringLiteral("320 Kbps"), QStringLiteral("-b:a 320k")}},
                 autoBitrateRadio);
    m_bitrateControlGroup = addGroup(
        layout, "bitrateControlPanel", "bitrateControlLabel", QStringLiteral("Bitrate Control:"),
        {{"autoBitrateControlRadio", QStringLiteral("Auto"), QString()},
         {"variableBitrateRadio", QStringLiteral("Variable Bit Rate (VBR)"),
          QStringLiteral("-q:a 0")},
         {"averageBitrateRadio", QStringLiteral("Average Bit Rate (ABR)"),
          QStringLiteral("-abr 1")}},
        autoBitrateControlRadio);
    m_samplingRateGroup = addGroup(
        layout, "samplingRatePanel", "samplingRateLabel", QStringLiteral("Sampling Rate:"),
        {{"autoSamplingRateRadio", QStringLiteral("Auto"), QString()},
         {"samplingRate8000Radio", QStringLiteral("8 kHz"), QStringLiteral("-ar 8000")},
         {"samplingRate16000Radio", QStringLiteral("16 kHz"), QStringLiteral("-ar 16000")},
         {"samplingRate22050Radio", QStringLiteral("22.05 kHz"), QStringLiteral("-ar 22050")},
         {"samplingRate32000Radio", QStringLiteral("32 kHz"), QStringLiteral("-ar 32000")},
         {"samplingRate44100Radio", QStringLiteral("44.1 kHz"), QStringLiteral("-ar 44100")},
         {"samplingRate48000Radio", QStringLiteral("48 kHz"), QStringLiteral("-ar 48000")},
         {"samplingRate96000Radio", QStringLiteral("96 kHz"), QStringLiteral("-ar 96000")},
         {"samplingRate192000Radio", QStringLiteral("192 kHz"), QStringLiteral("-ar 192000")}},
        autoSamplingRateRadio);
    m_channelsGroup =
        addGroup(layout, "channelsPanel", "channelsLabel", QStringLiteral("Audio Channels:"),
                 {{"autoChannelsRadio", QStringLiteral("Auto"), QString()},
                  {"monoRadio", QStringLiteral("Mono"), QStringLiteral("-ac 1")},
                  {"stereoRadio", QStringLiteral("Stereo"), QStringLiteral("-ac 2")},
                  {"surround51Radio", QStringLiteral("5.1 Surround"), QStringLiteral("-ac 6")},
                  {"surround71Radio", QStringLiteral("7.1 Surround"), QStringLiteral("-ac 8")}},
                 autoChannelsRadio);

    auto* parametersLabel = new QLabel(QStringLiteral("FFmpeg Parameters:"), this);
    parametersLabel->setObjectName(QStringLiteral("parametersLabel"));
    parametersEdit = new QLineEdit(this);
    parametersEdit->setObjectName(QStringLiteral("parametersEdit"));
    // The user may type any arguments, however long.
    parametersEdit->setMaxLength(std::numeric_limits<int>::max());
    // Pasted lines become arguments side by side; none reaches the settings file.
    dropLineBreaks(parametersEdit, QStringLiteral(" "));
    auto* parameters = new QVBoxLayout;
    parameters->setSpacing(4);
    parameters->addWidget(parametersLabel);
    parameters->addWidget(parametersEdit);
    layout->addLayout(parameters);

    // Which part of every source is converted: empty times mean its start and its end.
    partGroup = new QGroupBox(QStringLiteral("Part"), this);
    partGroup->setObjectName(QStringLiteral("partGroup"));
    // The same colour is used for the edits' border and for the problem text.
    const QString red = problemColour(palette());
    // The rule sits on the group, so it reaches both time edits inside it, and it applies only
    // while markProblem has set their property to true.
    partGroup->setStyleSheet(QStringLiteral("QLineEdit[problem=\"true\"] { border: 2px solid %1; "
                                            "border-radius: 3px; padding: 1px; }")
                                 .arg(red));
    const QString forms =
        QStringLiteral("As h:mm:ss.fff, mm:ss or seconds (1:02:03.5, 2:05, 90); with a minus in "
                       "front, counted back from the end of the source (-0:30).");
    // Unlike the parameters edit, the time edits drop pasted line breaks with nothing in their
    // place.
    const auto timeEdit = [this](const char* objectName, const QString& placeholder,
                                 const QString& hint) {
        auto* edit = new QLineEdit(partGroup);
        edit->setObjectName(QLatin1String(objectName));
        edit->setPlaceholderText(placeholder);
        edit->setToolTip(hint);
        edit->setFixedWidth(96);
        dropLineBreaks(edit, QString());
        return edit;
    };
    partFromEdit = timeEdit("partFromEdit", QStringLiteral("0:00"),
                            QStringLiteral("Where the part of each source starts; empty: at its "
                                           "start. ") +
                                forms);
    partToEdit =
        timeEdit("partToEdit", QStringLiteral("end"),
                 QStringLiteral("Where the part of each source ends; empty: at its end. ") + forms +
                     QStringLiteral(" -0:30 leaves out the last 30 seconds."));
    auto* fromLabel = new QLabel(QStringLiteral("&From:"), partGroup);
    fromLabel->setObjectName(QStringLiteral("partFromLabel"));
    // The & in each caption gives Alt+F and Alt+T, which move the focus to the buddy edit.
    fromLabel->setBuddy(partFromEdit);
    auto* toLabel = new QLabel(QStringLiteral("&To:"), partGroup);
    toLabel->setObjectName(QStringLiteral("partToLabel"));
    toLabel->setBuddy(partToEdit);
    partProblemLabel = new QLabel(partGroup);
    partProblemLabel->setObjectName(QStringLiteral("partProblemLabel"));
    partProblemLabel->setWordWrap(true);
    partProblemLabel->setStyleSheet(QStringLiteral("color: %1;").arg(red));
    partProblemLabel->hide();
    auto* times = new QHBoxLayout;
    times->setSpacing(6);
    times->addWidget(fromLabel);
    times->addWidget(partFromEdit);
    times->addSpacing(12);
    times->addWidget(toLabel);
    times->addWidget(partToEdit);
    times->addStretch();
    auto* partLayout = new QVBoxLayout(partGroup);
    partLayout->setSpacing(6);
    partLayout->addLayout(times);
    partLayout->addWidget(partProblemLabel);
    layout->addWidget(partGroup);

    saveButton = new QPushButton(saveIcon(), QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setIconSize(QSize(24, 24));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Return in the edit must not save or close; Escape closes through QDialog.
    saveButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // The layout is activated before the move so that rect() already has the fixed size when the
    // window is centred; without it, the centre would come from the default size.
    layout->activate();
    // With no primary screen, the window system chooses the position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AudioSettingsDialog::showParametersInUse()
{
    // Every group starts at "Auto"; the edit shows the parameters in use, which makes Save
    // available at once when there are any.
    for (QRadioButton* autoButton :
         {autoBitrateRadio, autoBitrateControlRadio, autoSamplingRateRadio, autoChannelsRadio})
        autoButton->setChecked(true);
    // A stored time that cannot be read means the source's start or end, and shows so.
    partFromEdit->setText(storedTime(m_settings.value(Settings::PartStart)));
    partToEdit->setText(storedTime(m_settings.value(Settings::PartEnd)));
    // Save is disabled after the times are set, because their handlers enable it, and before the
    // parameters are set. setText emits textChanged only when the text changes, so empty
    // parameters leave Save disabled.
    saveButton->setEnabled(false);
    parametersEdit->setText(m_currentParameters);
}

QString AudioSettingsDialog::selectedArgument(const QButtonGroup* group) const
{
    // With no checked button, checkedButton is null, and the lookup gives an empty string, the
    // same as Auto.
    return m_arguments.value(group->checkedButton());
}

void AudioSettingsDialog::composeParameters()
{
    // All four arguments are read again on every click, so the composed text replaces whatever was
    // typed in the edit.
    AudioChoice choice;
    choice.channels = selectedArgument(m_channelsGroup);
    choice.bitrate = selectedArgument(m_bitrateGroup);
    choice.samplingRate = selectedArgument(m_samplingRateGroup);
    choice.bitrateControl = selectedArgument(m_bitrateControlGroup);
    parametersEdit->setText(composeAudioParameters(choice));
    saveButton->setEnabled(true);
}

// An empty time counts as readable, since it means the source's start or end, and the order is
// checked only when neither time is unreadable.
bool AudioSettingsDialog::checkPart()
{
    const QString from = partFromEdit->text().trimmed();
    const QString to = partToEdit->text().trimmed();
    const bool fromUnread = !from.isEmpty() && !parsePartTime(from);
    const bool toUnread = !to.isEmpty() && !parsePartTime(to);
    const bool backwards = !fromUnread && !toUnread && startsAtOrAfterEnd(storedPart(from, to));
    // Worked example: From "abc" and an empty To gives "\"From\" is not a time. ", then the hint
    // on forms, then the closing sentence, and only From is marked.
    QString problem;
    if (fromUnread && toUnread)
        problem = QStringLiteral("\"From\" and \"To\" are not times. ");
    else if (fromUnread || toUnread)
        problem = QStringLiteral("\"%1\" is not a time. ")
                      .arg(fromUnread ? QStringLiteral("From") : QStringLiteral("To"));
    if (fromUnread || toUnread)
        problem += QStringLiteral("A time is h:mm:ss.fff, mm:ss or seconds, with a minus in front "
                                  "to count back from the end (-0:30). ");
    else if (backwards)
        problem = QStringLiteral("The part ends where or before it starts: \"To\" must be later "
                                 "than \"From\". ");
    if (!problem.isEmpty())
        problem += QStringLiteral("The part is not saved until this is put right.");
    // An empty "From" is the source's start: nothing there to put right.
    markProblem(partFromEdit, fromUnread || (backwards && !from.isEmpty()));
    // Unlike From, To is marked for a backwards part even when it is empty.
    markProblem(partToEdit, toUnread || backwards);
    partProblemLabel->setText(problem);
    partProblemLabel->setVisible(!problem.isEmpty());
    // An empty problem text is the only case that allows the part to be stored.
    return problem.isEmpty();
}

// The parameters are stored before the part is checked, so they take effect even when the times
// are wrong; Save then stays enabled, because the disabling line is never reached.
void AudioSettingsDialog::save()
{
    // Kept as typed: the text goes to FFmpeg's command line as it is. In use from now on even
    // when the file cannot take it.
    const QString text = parametersEdit->text();
    m_currentParameters = text;
    m_settings.setValue(Settings::FFmpegParameters, text);
    // The part only as a whole and only once it reads right; Save stays available meanwhile.
    if (!checkPart())
        return;
    const struct
    {
        Settings::Key key;
        QString time;
    } part[] = {{Settings::PartStart, partFromEdit->text().trimmed()},
                {Settings::PartEnd, partToEdit->text().trimmed()}};
    // Only a time that differs from the stored one is written, so saving unchanged times writes
    // nothing for them.
    for (const auto& end : part) {
        if (m_settings.value(end.key) != end.time)
            m_settings.setValue(end.key, end.time);
    }
    saveButton->setEnabled(false);
}

void AudioSettingsDialog::setProfile(const QString& profile)
{
    const bool original = isOriginalProfile(profile);
    originalNoteLabel->setVisible(original);
    // The profile's name is its extension; Original encodes nothing, so nothing is refused.
    const EncoderCapabilities encoder =
        original ? EncoderCapabilities() : encoderCapabilities(profile.toLower());
    // The lambdas hold encoder by reference, which is sound only because offerOnly calls them
    // before this method returns.
    offerOnly(
        m_samplingRateGroup, [&](int hz) { return encoder.takesSampleRate(hz); },
        encoder.sampleRatesNote());
    offerOnly(
        m_channelsGroup, [&](int count) { return encoder.takesChannels(count); },
        encoder.channelsNote());
}

// Auto buttons are skipped; for every other button, the number after the first space is passed to
// takes(), for example "-ar 96000" gives 96000 and "-ac 6" gives 6.
void AudioSettingsDialog::offerOnly(const QButtonGroup* group,
                                    const std::function<bool(int)>& takes, const QString& why)
{
    for (QAbstractButton* button : group->buttons()) {
        const QString argument = m_arguments.value(button);
        // "Auto" leaves the choice to FFmpeg, which always finds one.
        if (argument.isEmpty())
            continue;
        const bool taken = takes(argument.section(QLatin1Char(' '), 1).toInt());
        button->setEnabled(taken);
        // The tooltip is cleared on buttons that are allowed again, so a reason from an earlier
        // profile does not stay.
        button->setToolTip(taken ? QString() : why);
    }
}

void AudioSettingsDialog::setBatchRunning(bool running)
{
    // The note shows for as long as the caller reports that a batch is running.
    batchNoteLabel->setVisible(running);
}

// The returned pointer is valid only until the window closes, because WA_DeleteOnClose deletes it
// then.
AudioSettingsDialog* openAudioSettings(QWidget* parent, Settings& settings,
                                       QString& currentParameters)
{
    // A fresh window each time, showing the parameters in use; closing it throws away what
    // was not saved.
    auto* dialog = new AudioSettingsDialog(settings, currentParameters, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The window comes to the front with the focus even when another window had it.
    dialog->activateWindow();
    return dialog;
}

void toggleRememberAudioSettings(QAction* item, Settings& settings)
{
    const bool remembered = settings.remembersAudioSettings();
    // The check mark follows the value in memory even when the file cannot be written.
    item->setChecked(!remembered);
    settings.setRemembersAudioSettings(!remembered);
}
