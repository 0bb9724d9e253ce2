#pragma once

#include "widgets/mousetracking.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

class QFrame;
class QLabel;
class QMouseEvent;
class QPropertyAnimation;
class QTimer;
class QToolButton;

// The small notice in the top right corner of the screen that tells of a newer version. It
// stays on top without a taskbar entry, gives the keyboard back to the main window, closes by
// itself after eleven seconds and can be dragged anywhere. Closing hides it; the main window
// owns it.
class TNewVer : public QWidget, public WindowDrag
{
    Q_OBJECT

public:
    TNewVer(const QString& productName, const QString& latestVersion, const QString& downloadUrl,
            const QString& homePageUrl, QWidget* mainWindow);

    // The address the link opens: the download address when it is a web address, the home page
    // otherwise, so that the service can never make us open a file or run a script.
    static QUrl LinkAddress(const QString& downloadUrl, const QString& homePageUrl);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Panel3 = nullptr;
    QToolButton* Button1 = nullptr;
    QTimer* TimerStart = nullptr;
    QTimer* TimerClose = nullptr;
    QTimer* TimerLink = nullptr;

    int countdown = 11; // seconds left before it closes by itself

    void FormCreate();
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void FormMouseDown(QMouseEvent* event);
    void FormMouseMove(QMouseEvent* event);
    void FormMouseUp(QMouseEvent* event);
    void Label2Click();
    void Button1Click();

signals:
    // It has grown to its full size.
    void opened();
    // It has been hidden.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    QRect centreRect() const;
    void animateTo(const QRect& from, const QRect& to, void (TNewVer::*done)());
    void grown();
    void shrunk();

    QWidget* m_mainWindow;
    QString m_productName;
    QString m_latestVersion;
    QString m_downloadUrl;
    QString m_homePageUrl;
    QRect m_fullGeometry;
    QPointer<QPropertyAnimation> m_animation;
    LinkClick m_linkClick;
};
