/*
 * Builds a modal feedback form with two mutually exclusive like/dislike panels, a length-capped
 * message, an optional e-mail address and a Send button, and ties it to a FeedbackSender. Presses
 * on either panel reach eventFilter() and flip the choice through pressLike() or pressDislike().
 * send() checks the text and address, starts the sender and shows a busy state until its finished
 * signal brings showReply(). done() decides what becomes of a request still running at close: it
 * goes with its sender to the late-reply context, or it is abandoned. openFeedbackDialog()
 * creates, runs and disposes of one dialog per call.
 */
#include "gui/feedback/feedbackdialog.h"

#include "core/textutil.h"
#include "service/emailaddress.h"
#include "service/feedbacksender.h"
#include "service/serviceclient.h"
#include "widgets/messageboxes.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// A chosen panel looks pressed in and highlighted; otherwise it looks like a button.
void paintToggle(QFrame* panel, bool chosen, const QPalette& colours)
{
    // Starts from the panel's own palette so that other roles keep their values; the Window colour
    // shows because addTogglePanel() turns on autoFillBackground.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window,
                     colours.color(chosen ? QPalette::Highlight : QPalette::Button));
    palette.setColor(QPalette::WindowText,
                     colours.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(palette);
    panel->setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
}

} // namespace

// The flags keep a title bar with only a close button.
FeedbackDialog::FeedbackDialog(const AppInfo& info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_info(info)
{
    setObjectName(QStringLiteral("feedbackDialog"));
    setWindowTitle(info.product + QStringLiteral(" feedback"));
    setModal(true);
    // Child widgets inherit the dialog's font, so the whole form uses 8 points; questionLabel
    // builds its bold font from this one.
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    // Must come before the connects below, which use messageEdit and sendButton.
    createControls();

    connect(messageEdit, &QPlainTextEdit::textChanged, this,
            guarded([this] { limitMessageLength(); }));
    connect(sendButton, &QPushButton::clicked, this, guarded([this] { send(); }));
    // m_sender must exist before isSending(), the destructor or done() can run, since they use it
    // unchecked.
    makeSender(Service::kFeedbackEndpoint);
}

void FeedbackDialog::makeSender(const QString& endpoint)
{
    // Parented to the dialog, so it is deleted with the dialog unless done() moves it to the
    // late-reply context first.
    m_sender = new FeedbackSender(m_info, this);
    m_sender->setEndpoint(endpoint);
    // Reaches showReply() only while this dialog owns the sender; done() cuts this connection when
    // it hands the sender off.
    connect(m_sender, &FeedbackSender::finished, this,
            [this](bool received) { guarded([this, received] { showReply(received); })(); });
}

FeedbackDialog::~FeedbackDialog()
{
    // send() pushes a busy cursor that stopSending() pops; a dialog destroyed while its sender
    // still reports sending pops it here.
    if (m_sender->isSending())
        QApplication::restoreOverrideCursor();
}

// Builds one clickable toggle: a 48-pixel-high panel with a 32×32 picture and a centred caption.
// It returns the picture and caption labels through the reference parameters, so eventFilter() can
// match presses on them to the panel.
QFrame* FeedbackDialog::addTogglePanel(const char* panelName, const char* imageName,
                                       const char* captionName, const QString& caption,
                                       const QString& picture, QLabel*& image,
                                       QLabel*& captionLabel)
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QLatin1String(panelName));
    panel->setFrameShape(QFrame::Panel);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    panel->setCursor(Qt::PointingHandCursor);
    panel->setFixedHeight(48);

    image = new QLabel(panel);
    image->setObjectName(QLatin1String(imageName));
    image->setFixedSize(32, 32);
    image->setPixmap(Pictures::icon(picture, palette()).pixmap(QSize(32, 32)));

    captionLabel = new QLabel(caption, panel);
    captionLabel->setObjectName(QLatin1String(captionName));
    captionLabel->setAlignment(Qt::AlignCenter);

    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(image);
    layout->addWidget(captionLabel, 1);

    // A press anywhere on the panel counts, its picture and caption included.
    for (QWidget* part : {static_cast<QWidget*>(panel), static_cast<QWidget*>(image),
                          static_cast<QWidget*>(captionLabel)})
        part->installEventFilter(this);

    // Every panel starts unchosen.
    paintToggle(panel, false, palette());
    return panel;
}

void FeedbackDialog::createControls()
{
    likePanel = addTogglePanel("likePanel", "likeImage", "likeCaption", FeedbackSender::kLikeText,
                               QStringLiteral("like"), likeImage, likeCaption);
    dislikePanel = addTogglePanel("dislikePanel", "dislikeImage", "dislikeCaption",
                                  FeedbackSender::kDislikeText, QStringLiteral("dislike"),
                                  dislikeImage, dislikeCaption);

    appreciationLabel =
        new QLabel(QStringLiteral("We would really appreciate your feedback."), this);
    appreciationLabel->setObjectName(QStringLiteral("appreciationLabel"));
    questionLabel = new QLabel(QStringLiteral("What did you like or dislike?"), this);
    questionLabel->setObjectName(QStringLiteral("questionLabel"));
    QFont bold = questionLabel->font();
    bold.setBold(true);
    questionLabel->setFont(bold);

    messageEdit = new QPlainTextEdit(this);
    messageEdit->setObjectName(QStringLiteral("messageEdit"));
    messageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the address rather than going into the text.
    messageEdit->setTabChangesFocus(true);

    emailLabel = new QLabel(QStringLiteral("Include my e-mail:"), this);
    emailLabel->setObjectName(QStringLiteral("emailLabel"));
    emailEdit = new QLineEdit(this);
    emailEdit->setObjectName(QStringLiteral("emailEdit"));
    emailEdit->setMaxLength(100);
    emailEdit->setFixedWidth(240);
    emailLabel->setBuddy(emailEdit);

    sendButton = new QPushButton(Pictures::icon(QStringLiteral("feedback"), palette()),
                                 QStringLiteral("Send"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setIconSize(QSize(16, 16));
    sendButton->setMinimumWidth(100);
    // No default button: Return in the address field sends nothing, in the message it breaks
    // the line.
    sendButton->setAutoDefault(false);
    sendButton->setDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(11);
    toggles->addWidget(likePanel, 1);
    toggles->addWidget(dislikePanel, 1);
    layout->addLayout(toggles);
    layout->addSpacing(4);
    layout->addWidget(appreciationLabel);
    layout->addWidget(questionLabel);
    layout->addWidget(messageEdit, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(emailLabel);
    bottom->addWidget(emailEdit);
    bottom->addStretch();
    bottom->addWidget(sendButton);
    layout->addLayout(bottom);

    // The chain runs from the message to the address to Send.
    setTabOrder(messageEdit, emailEdit);
    setTabOrder(emailEdit, sendButton);
    messageEdit->setFocus();

    // The size is fixed before centring because rect() must already have its final size. On a
    // 1920×1040 available area at the origin, the centre (959, 519) minus the dialog's centre
    // (262, 162) puts its top-left at (697, 357). Without a primary screen the dialog is not
    // moved.
    setFixedSize(525, 326);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool FeedbackDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Every press counts, the second one of a double click as well.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // The press is consumed even when it is not a left press; pressLike() then ignores it, and
        // the panel and its labels never see it.
        if (watched == likePanel || watched == likeImage || watched == likeCaption) {
            guarded([this, button] { pressLike(button); })();
            return true;
        }
        if (watched == dislikePanel || watched == dislikeImage || watched == dislikeCaption) {
            guarded([this, button] { pressDislike(button); })();
            return true;
        }
    }
    // Events other than presses, and presses on other widgets, get normal handling.
    return QDialog::eventFilter(watched, event);
}

// Keeps the flag and the panel's look in step; all toggle changes go through here or
// setDisliked().
void FeedbackDialog::setLiked(bool liked)
{
    m_liked = liked;
    paintToggle(likePanel, liked, palette());
}

void FeedbackDialog::setDisliked(bool disliked)
{
    m_disliked = disliked;
    paintToggle(dislikePanel, disliked, palette());
}

// A left press on an unchosen panel chooses it and clears the other, so at most one is chosen. A
// press on the chosen panel clears it and leaves neither.
void FeedbackDialog::pressLike(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (m_liked) {
        setLiked(false);
        return;
    }
    setLiked(true);
    setDisliked(false);
}

void FeedbackDialog::pressDislike(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (m_disliked) {
        setDisliked(false);
        return;
    }
    setDisliked(true);
    setLiked(false);
}

// Runs on every textChanged, including the one its own removal causes; that call finds the text
// within the limit and returns early.
void FeedbackDialog::limitMessageLength()
{
    const QString text = messageEdit->toPlainText();
    // Length is counted in UTF-16 code units, as QString counts them.
    if (text.size() <= kMessageMaxLength)
        return;
    // Cut where typing or pasting went past the limit, never inside a character pair.
    int keep = kMessageMaxLength;
    // Everything from position keep to the end is removed. If 10005 units are pasted, 10000
    // remain, or 9999 if unit 10000 is the first half of a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    QTextCursor cursor(messageEdit->document());
    cursor.setPosition(keep);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

bool FeedbackDialog::isSending() const
{
    return m_sender->isSending();
}

// The context is held in a QPointer, so done() sees null once the context has been destroyed and
// abandons the request instead.
void FeedbackDialog::setLateReplyHandler(QObject* context, LateReplyHandler handler)
{
    m_lateReplyContext = context;
    m_lateReplyHandler = std::move(handler);
}

void FeedbackDialog::setEndpoint(const QString& endpoint)
{
    m_sender->setEndpoint(endpoint);
}

QString FeedbackDialog::endpoint() const
{
    return m_sender->endpoint();
}

// Nothing is sent, and the user is pointed at the field to fix, when the message body comes back
// empty or the address is malformed.
void FeedbackDialog::send()
{
    const QString body = FeedbackSender::messageBody(messageEdit->toPlainText());
    if (body.isEmpty()) {
        messageEdit->setFocus();
        UserDialogs::beep();
        return;
    }

    const QString address = trimControls(emailEdit->text());
    // An empty address is allowed; only a non-empty one has to pass the format check.
    if (!address.isEmpty() && !isValidEmailAddress(address)) {
        emailEdit->setFocus();
        MessageBoxes::show(this, MessageBoxes::Icon::Error, QStringLiteral("Failure"),
                           QStringLiteral("Invalid e-mail address!"));
        return;
    }

    // Like wins over dislike, though pressLike() and pressDislike() never leave both set.
    const FeedbackSender::Opinion opinion = m_liked      ? FeedbackSender::Opinion::Like
                                            : m_disliked ? FeedbackSender::Opinion::Dislike
                                                         : FeedbackSender::Opinion::None;
    m_sender->send(FeedbackSender::message(opinion, body), address);
    // The disabled button and the busy cursor last until stopSending(), from showReply() or
    // done().
    sendButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void FeedbackDialog::stopSending()
{
    sendButton->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Any close path (OK, Cancel, Escape, accept() after success) comes through here, so a request in
// flight is settled before the dialog closes.
void FeedbackDialog::done(int result)
{
    if (isSending()) {
        // Pops the busy cursor before the dialog goes, whatever happens to the request.
        stopSending();
        if (m_lateReplyContext && m_lateReplyHandler) {
            // Closed while sending: the sender goes on under the handler's context, which
            // outlives the dialog, and the reply still reaches the user.
            FeedbackSender* sender = m_sender;
            // After this, a late reply can no longer call showReply() on a closed, and possibly
            // deleted, dialog.
            disconnect(sender, nullptr, this, nullptr);
            // With WA_DeleteOnClose the dialog is deleted after closing; the new parent keeps the
            // sender alive, and destroying the context also destroys the sender and drops the
            // connection.
            sender->setParent(m_lateReplyContext);
            // The handler is captured by copy because the dialog and its member may be gone when
            // the reply comes; the sender deletes itself after delivering.
            connect(sender, &FeedbackSender::finished, m_lateReplyContext,
                    [sender, handler = m_lateReplyHandler](bool received) {
                        sender->deleteLater();
                        handler(received);
                    });
            // Should the dialog be shown again, it sends with a sender of its own.
            makeSender(sender->endpoint());
        } else {
            m_sender->abandon();
        }
    }
    QDialog::done(result);
}

// Success closes the dialog with accept(), which passes through done() with nothing sending.
// Failure leaves it open with Send enabled again, so the user can retry.
void FeedbackDialog::showReply(bool received)
{
    stopSending();
    if (received) {
        MessageBoxes::show(this, MessageBoxes::Icon::Information, QStringLiteral("Success"),
                           QStringLiteral("Your feedback is received.\r\rThank you!"));
        accept();
        return;
    }
    MessageBoxes::show(this, MessageBoxes::Icon::Error, QStringLiteral("Failure"),
                       QStringLiteral("Something went wrong. Your feedback could not be "
                                      "delivered.\r\rPlease try again later."));
}

void openFeedbackDialog(QWidget* parent, const AppInfo& info,
                        FeedbackDialog::LateReplyHandler lateReply)
{
    // A fresh dialog each time; exec() deletes it once it is closed.
    auto* dialog = new FeedbackDialog(info, parent);
    // The parent doubles as the late-reply context, so the handler runs only while the parent
    // lives. With no handler, or a null parent, done() abandons a pending request.
    if (lateReply)
        dialog->setLateReplyHandler(parent, std::move(lateReply));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}
