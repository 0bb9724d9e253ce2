#pragma once

#include "core/appinfo.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class FeedbackSender;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The feedback dialog: the user says whether they like the program, writes a few words and
// may add an e-mail address; Send hands it all to a FeedbackSender. Meanwhile the dialog answers
// as usual, with Send disabled and a busy cursor. Closed before the reply is in, the dialog
// hands the reply on to the late-reply handler, or drops it when there is none.
class FeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FeedbackDialog(const AppInfo& info, QWidget* parent = nullptr);
    ~FeedbackDialog() override;

    // The longest text the message edit keeps.
    static constexpr int kMessageMaxLength = 10000;

    bool isLiked() const { return m_liked; }
    bool isDisliked() const { return m_disliked; }
    // Whether a request is on its way and its reply still counts.
    bool isSending() const;

    // Where Send posts to: host and path, without scheme. The service's feedback address
    // unless changed.
    void setEndpoint(const QString& endpoint);
    QString endpoint() const;

    // Where a reply goes that comes after the dialog was closed: `handler` gets whether the
    // service took the feedback, unless `context` is gone by then.
    using LateReplyHandler = std::function<void(bool received)>;
    void setLateReplyHandler(QObject* context, LateReplyHandler handler);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void makeSender(const QString& endpoint);
    QFrame* addTogglePanel(const char* panelName, const char* imageName, const char* captionName,
                           const QString& caption, const QString& picture, QLabel*& image,
                           QLabel*& captionLabel);
    void pressLike(Qt::MouseButton button);
    void pressDislike(Qt::MouseButton button);
    void setLiked(bool liked);
    void setDisliked(bool disliked);
    void limitMessageLength();
    void send();
    void stopSending();
    void showReply(bool received);

    QFrame* likePanel = nullptr;
    QLabel* likeImage = nullptr;
    QLabel* likeCaption = nullptr;
    QFrame* dislikePanel = nullptr;
    QLabel* dislikeImage = nullptr;
    QLabel* dislikeCaption = nullptr;
    QLabel* appreciationLabel = nullptr;
    QLabel* questionLabel = nullptr;
    QPlainTextEdit* messageEdit = nullptr;
    QLabel* emailLabel = nullptr;
    QLineEdit* emailEdit = nullptr;
    QPushButton* sendButton = nullptr;

    AppInfo m_info;
    FeedbackSender* m_sender = nullptr;
    QPointer<QObject> m_lateReplyContext;
    LateReplyHandler m_lateReplyHandler;
    bool m_liked = false;
    bool m_disliked = false;
};

// Opens a new feedback dialog over the parent and waits until it is closed; it is deleted then.
// A reply that comes after that goes to lateReply, while the parent lives.
void openFeedbackDialog(QWidget* parent, const AppInfo& info,
                        FeedbackDialog::LateReplyHandler lateReply = {});
