#pragma once

#include "gui/about/rain.h"
#include "widgets/mousetracking.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTimer;
class QToolButton;
class QWindow;

// The about box: the program's name and version on a black panel with letters raining around
// it, a link to the maker's site and an "Info" menu of further pages. It can be dragged by
// anything but its buttons and link, and double-clicking the icon slides the panel away from
// a picture hidden under it.
class TAboutBox : public QDialog, public WindowDrag
{
    Q_OBJECT

public:
    // license.txt is looked for in programFolder; in the program's own folder when it is empty.
    explicit TAboutBox(QWidget* parent = nullptr, const QString& programFolder = QString());

    // Milliseconds of a monotonic clock. Tests set their own; an empty one restores the
    // system's.
    using Clock = std::function<quint64()>;
    static void setClock(Clock clock);

    // Controls, under the names the rest of the program knows them by.
    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr; // the logo
    QFrame* Bevel1 = nullptr;
    QLabel* Image1 = nullptr; // the program's icon
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QToolButton* BitBtn2 = nullptr; // Info
    QLabel* Label5 = nullptr;       // the maker's site
    QFrame* PanelEgg = nullptr;
    QLabel* ImageEgg = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Credits1 = nullptr;
    QAction* Howtouninstall1 = nullptr;
    QAction* LicensePrivacyPolicy1 = nullptr;
    QTimer* tmTimer = nullptr;
    QTimer* TimerEgg = nullptr;

    Rain& rain() { return m_rain; }
    // What the window shows behind its panels.
    const QImage& rainImage() const { return m_rainImage; }

    void FormCreate();
    // Renders the pictures for the screen's pixel ratio, so that they stay sharp. Done again
    // whenever the window goes to a screen of another ratio.
    void HighDPIImageYukle();
    void tmTimerTimer();
    void TimerEggTimer();
    void Image1DblClick();
    void ImageEggDblClick();
    void FormMouseDown(QMouseEvent* event);
    void FormMouseMove(QMouseEvent* event);
    void FormMouseUp(QMouseEvent* event);
    void BitBtn1Click();
    void BitBtn2Click();
    // Shows the menu below the button until it closes. A click on the same button that comes
    // right after the menu closed is the click that closed it, and does not open it again.
    void PopupBelowButton(QWidget* button, QMenu* menu);
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    bool event(QEvent* event) override;
#endif
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createControls();
    void createMenu();

    QString m_programFolder;
    Rain m_rain;
    QImage m_rainImage;
    LinkClick m_linkClick;
    const QObject* m_lastPopupButton = nullptr;
    const QObject* m_lastPopupMenu = nullptr;
    quint64 m_lastPopupClosed = 0;
    // The native window whose screen changes redraw the pictures.
    QPointer<QWindow> m_screenWatched;
};

// Shows a new about box, modal over the parent, and deletes it once it is closed.
void OpenAboutBox(QWidget* parent);
