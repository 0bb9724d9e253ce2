#include "gui/feedback/feedbackdialog.h"

#include "core/appstate.h"
#include "core/textutil.h"
#include "service/emailaddress.h"
#include "service/serviceclient.h"
#include "widgets/messageboxes.h"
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
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

const QString kLikeText = QStringLiteral("I like it!");
const QString kDislikeText = QStringLiteral("I dislike it!");
constexpr int kReplyTimeoutMs = 3000;

// Sending threads that have not finished yet.
std::atomic<int> g_senders{0};

// A chosen panel looks pressed in and highlighted; otherwise it looks like a button.
void paintToggle(QFrame* panel, bool chosen, const QPalette& colours)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window,
                     colours.color(chosen ? QPalette::Highlight : QPalette::Button));
    palette.setColor(QPalette::WindowText,
                     colours.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(palette);
    panel->setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
}

} // namespace

TFeedbackForm::TFeedbackForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_endpoint(Service::FeedbackEndpoint)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    setModal(true);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    createControls();

    connect(Memo1, &QPlainTextEdit::textChanged, this, guarded([this] { Memo1Change(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));

    FormCreate();
}

TFeedbackForm::~TFeedbackForm()
{
    if (m_sending)
        QApplication::restoreOverrideCursor();
}

QFrame* TFeedbackForm::addTogglePanel(const char* panelName, const char* imageName,
                                      const QString& caption, const QString& picture,
                                      QLabel*& image, QLabel*& captionLabel)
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
    image->setPixmap(QIcon(picture).pixmap(QSize(32, 32)));

    captionLabel = new QLabel(caption, panel);
    captionLabel->setObjectName(QLatin1String(panelName) + QStringLiteral("Caption"));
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

    paintToggle(panel, false, palette());
    return panel;
}

void TFeedbackForm::createControls()
{
    Panel4 = addTogglePanel("Panel4", "Image1", kLikeText, QStringLiteral(":/icons/like.svg"),
                            Image1, Panel4Caption);
    Panel5 = addTogglePanel("Panel5", "Image2", kDislikeText, QStringLiteral(":/icons/dislike.svg"),
                            Image2, Panel5Caption);

    Label1 = new QLabel(QStringLiteral("We would really appreciate your feedback."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("What did you like or dislike?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the address rather than going into the text.
    Memo1->setTabChangesFocus(true);

    Label3 = new QLabel(QStringLiteral("Include my e-mail:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(100);
    Edit1->setFixedWidth(240);
    Label3->setBuddy(Edit1);

    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/icons/feedback.svg")), QStringLiteral("Send"),
                              this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIconSize(QSize(16, 16));
    BitBtn1->setMinimumWidth(100);
    // No default button: Return in the address field sends nothing, in the memo it breaks
    // the line.
    BitBtn1->setAutoDefault(false);
    BitBtn1->setDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(11);
    toggles->addWidget(Panel4, 1);
    toggles->addWidget(Panel5, 1);
    layout->addLayout(toggles);
    layout->addSpacing(4);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Memo1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(Label3);
    bottom->addWidget(Edit1);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    Memo1->setFocus();

    setFixedSize(525, 326);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(AppState::AppProductName + QStringLiteral(" feedback"));
}

bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event)
{
    // Every press counts, the second one of a double click as well.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (watched == Panel4 || watched == Image1 || watched == Panel4Caption) {
            guarded([this, button] { Image1MouseDown(button); })();
            return true;
        }
        if (watched == Panel5 || watched == Image2 || watched == Panel5Caption) {
            guarded([this, button] { Image2MouseDown(button); })();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::setLiked(bool liked)
{
    m_liked = liked;
    paintToggle(Panel4, liked, palette());
}

void TFeedbackForm::setDisliked(bool disliked)
{
    m_disliked = disliked;
    paintToggle(Panel5, disliked, palette());
}

void TFeedbackForm::Image1MouseDown(Qt::MouseButton button)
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

void TFeedbackForm::Image2MouseDown(Qt::MouseButton button)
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

void TFeedbackForm::Memo1Change()
{
    const QString text = Memo1->toPlainText();
    if (text.size() <= kMemoMaxLength)
        return;
    // Cut where typing or pasting went past the limit, never inside a character pair.
    int keep = kMemoMaxLength;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    QTextCursor cursor(Memo1->document());
    cursor.setPosition(keep);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TFeedbackForm::setEndpoint(const QString& endpoint)
{
    m_endpoint = endpoint;
}

void TFeedbackForm::BitBtn1Click()
{
    // The service expects Windows line breaks.
    QString lines = Memo1->toPlainText();
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString body = trimControls(lines);

    QString message;
    if (m_liked)
        message = kLikeText + QLatin1Char('\r');
    else if (m_disliked)
        message = kDislikeText + QLatin1Char('\r');
    message += body;

    if (body.isEmpty()) {
        Memo1->setFocus();
        UserDialogs::beep();
        return;
    }

    const QString address = trimControls(Edit1->text());
    if (!address.isEmpty() && !IsValidEmailAddress(address)) {
        Edit1->setFocus();
        MessageBoxes::show(this, MessageBoxes::Icon::Error, QStringLiteral("Failure"),
                           QStringLiteral("Invalid e-mail address!"));
        return;
    }

    QStringList fields{
        QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + AppState::AppTitle,
        QStringLiteral("version=") + AppState::AppVersion, QStringLiteral("feedback=") + message};
    if (!address.isEmpty())
        fields << QStringLiteral("email=") + address;

    startSending(fields);
}

void TFeedbackForm::startSending(const QStringList& fields)
{
    m_sending = true;
    const quint64 request = ++m_request;
    BitBtn1->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // The thread has no parent and deletes itself once finished: closing the dialog neither
    // waits for the request nor destroys a running thread. The thread touches nothing of the
    // dialog; the reply comes back through a queued connection that ends with the dialog.
    auto reply = std::make_shared<ServiceReply>();
    QThread* sender = QThread::create([endpoint = m_endpoint, fields, reply] {
        try {
            *reply = SendServiceRequest(endpoint, fields, kReplyTimeoutMs);
        } catch (...) {
            // No reply: the failure box tells.
        }
    });
    connect(sender, &QThread::finished, this,
            guarded([this, request, reply] { replyArrived(request, *reply); }));
    connect(sender, &QThread::finished, sender, &QObject::deleteLater);
    // On the sending thread and connected last: once the count drops, the reply is on its way.
    connect(
        sender, &QThread::finished, sender,
        [] { g_senders.fetch_sub(1, std::memory_order_acq_rel); }, Qt::DirectConnection);
    g_senders.fetch_add(1, std::memory_order_acq_rel);
    sender->start();
}

void TFeedbackForm::stopSending()
{
    if (!m_sending)
        return;
    m_sending = false;
    BitBtn1->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TFeedbackForm::done(int result)
{
    // Closed while sending: the reply, when it comes, is dropped.
    stopSending();
    QDialog::done(result);
}

void TFeedbackForm::replyArrived(quint64 request, const ServiceReply& reply)
{
    if (!m_sending || request != m_request)
        return;
    stopSending();

    if (trimControls(reply.text) == QLatin1String("OK")) {
        MessageBoxes::show(this, MessageBoxes::Icon::Information, QStringLiteral("Success"),
                           QStringLiteral("Your feedback is received.\r\rThank you!"));
        accept();
        return;
    }
    MessageBoxes::show(this, MessageBoxes::Icon::Error, QStringLiteral("Failure"),
                       QStringLiteral("Something went wrong. Your feedback could not be "
                                      "delivered.\r\rPlease try again later."));
}

void OpenFeedback(QWidget* parent)
{
    // A fresh dialog each time; exec() deletes it once it is closed.
    auto* form = new TFeedbackForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
}

bool FeedbackStillSending()
{
    return g_senders.load(std::memory_order_acquire) > 0;
}
