#pragma once

#include "widgets/windowdrag.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

class QFrame;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;

// The small notice in the top right corner of the screen that tells of a newer version. It
// stays on top without a taskbar entry, gives the keyboard back to the main window, closes by
// itself after eleven seconds and can be dragged anywhere. Closing hides it; the main window
// owns it.
class UpdateNotice : public QWidget
{
    Q_OBJECT

public:
    // Shows "Click to download <productName> <latestVersion>"; the link opens downloadUrl, or
    // homePageUrl when that is no web address.
    UpdateNotice(const QString& productName, const QString& latestVersion,
                 const QString& downloadUrl, const QString& homePageUrl, QWidget* mainWindow);

    // The address the link opens: the download address when it is a web address, the home page
    // otherwise, so that the service can never make us open a file or run a script.
    static QUrl linkAddress(const QString& downloadUrl, const QString& homePageUrl);

    bool isDragging() const { return m_drag.isDragging(); }

    // Shows the notice, growing from its centre; the open timer calls it right after creation.
    void openNotice();
    // One second less; at zero the notice shrinks and closes. The countdown timer calls it.
    void countDown();
    // Highlights the link while the pointer is over it; the hover timer calls it.
    void updateLinkColor();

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
    void setUpContents();
    QRect centreRect() const;
    void animateTo(const QRect& from, const QRect& to, void (UpdateNotice::*done)());
    void grown();
    void shrunk();
    void openLink();

    QFrame* outerPanel = nullptr;
    QLabel* iconImage = nullptr;
    QFrame* textPanel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* linkLabel = nullptr;
    QFrame* buttonPanel = nullptr;
    QToolButton* closeButton = nullptr;
    QTimer* openTimer = nullptr;
    QTimer* countdownTimer = nullptr;
    QTimer* hoverTimer = nullptr;

    QWidget* m_mainWindow;
    QString m_productName;
    QString m_latestVersion;
    QString m_downloadUrl;
    QString m_homePageUrl;
    int m_secondsLeft; // before it closes by itself
    QRect m_fullGeometry;
    QPointer<QPropertyAnimation> m_animation;
    WindowDrag m_drag;
    LinkClick m_linkClick;
};
