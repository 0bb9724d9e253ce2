#pragma once

#include <QDialog>
#include <QString>

class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The feedback dialog: the user says whether they like the program, writes a few words and
// may add an e-mail address; Send posts it all to the maker's web service.
class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFeedbackForm(QWidget* parent = nullptr);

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

    // Where Send posts to: host and path, without scheme. The service's feedback address
    // unless changed.
    void setEndpoint(const QString& endpoint);
    QString endpoint() const { return m_endpoint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    QFrame* addTogglePanel(const char* panelName, const char* imageName, const QString& caption,
                           const QString& picture, QLabel*& image, QLabel*& captionLabel);
    void setLiked(bool liked);
    void setDisliked(bool disliked);

    bool m_liked = false;
    bool m_disliked = false;
    QString m_endpoint;
};

// Opens a new feedback dialog over the parent and waits until it is closed; it is deleted then.
void OpenFeedback(QWidget* parent);
