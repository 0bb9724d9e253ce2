#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
struct ServiceReply;

// The feedback dialog: the user says whether they like the program, writes a few words and
// may add an e-mail address; Send posts it all to the maker's web service. The request runs on
// a thread of its own: meanwhile the dialog answers as usual, with Send disabled and a busy
// cursor. Closed before the reply is in, the dialog drops it.
class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFeedbackForm(QWidget* parent = nullptr);
    ~TFeedbackForm() override;

    // Controls, under the names the rest of the program knows them by.
    QFrame* Panel4 = nullptr; // "I like it!"
    QLabel* Image1 = nullptr;
    QLabel* Panel4Caption = nullptr;
    QFrame* Panel5 = nullptr; // "I dislike it!"
    QLabel* Image2 = nullptr;
    QLabel* Panel5Caption = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // Send

    // The longest text the memo keeps.
    static constexpr int kMemoMaxLength = 10000;

    void FormCreate();
    void Image1MouseDown(Qt::MouseButton button);
    void Image2MouseDown(Qt::MouseButton button);
    void Memo1Change();
    void BitBtn1Click();

    bool isLiked() const { return m_liked; }
    bool isDisliked() const { return m_disliked; }
    // Whether a request is on its way and its reply still counts.
    bool isSending() const { return m_sending; }

    // Where Send posts to: host and path, without scheme. The service's feedback address
    // unless changed.
    void setEndpoint(const QString& endpoint);
    QString endpoint() const { return m_endpoint; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    QFrame* addTogglePanel(const char* panelName, const char* imageName, const QString& caption,
                           const QString& picture, QLabel*& image, QLabel*& captionLabel);
    void setLiked(bool liked);
    void setDisliked(bool disliked);
    void startSending(const QStringList& fields);
    void stopSending();
    void replyArrived(quint64 request, const ServiceReply& reply);

    bool m_liked = false;
    bool m_disliked = false;
    QString m_endpoint;
    bool m_sending = false;
    quint64 m_request = 0; // numbers the requests, so a late reply to an abandoned one is known
};

// Opens a new feedback dialog over the parent and waits until it is closed; it is deleted then.
void OpenFeedback(QWidget* parent);

// Whether a feedback request is still on its way, perhaps for a dialog closed meanwhile. The
// program's exit must not wait for one: main() ends the process at once when this is true.
bool FeedbackStillSending();
