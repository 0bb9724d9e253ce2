#pragma once

#include "core/appinfo.h"
#include "gui/about/rain.h"
#include "widgets/windowdrag.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QWindow;

// The about box: the program's name and version on a black panel with letters raining around
// it, a link to the maker's site and an "Info" menu of further pages. It can be dragged by
// anything but its buttons and link, and double-clicking the icon slides the panel away from
// a picture hidden under it.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    // license.txt is looked for in programFolder; in the program's own folder when it is empty.
    explicit AboutBox(const AppInfo& info, QWidget* parent = nullptr,
                      const QString& programFolder = QString());

    // Milliseconds of a monotonic clock. Tests set their own; an empty one restores the
    // system's.
    using Clock = std::function<quint64()>;
    static void setClock(Clock clock);

    Rain& rain() { return m_rain; }
    // What the window shows behind its panels.
    const QImage& rainImage() const { return m_rainImage; }
    bool isDragging() const { return m_drag.isDragging(); }

    // One frame of the rain; the rain timer calls it.
    void stepRain();
    // One step of the front panel's slide to the right; the slide timer calls it and stops
    // once the panel has left the window.
    void slidePanel();
    // Shows the menu below the button until it closes. A click on the same button that comes
    // right after the menu closed is the click that closed it, and does not open it again.
    void showMenuBelow(QWidget* button, QMenu* menu);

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
    void setUpContents();
    // Renders the pictures for the screen's pixel ratio, so that they stay sharp. Done again
    // whenever the window goes to a screen of another ratio.
    void loadPictures();
    void revealHiddenPicture();
    void coverHiddenPicture();
    void openMakerSite();
    void openAcknowledgements();
    void openUninstallGuide();
    void openLicense();

    QFrame* frontPanel = nullptr;
    QLabel* logoImage = nullptr;
    QFrame* iconFrame = nullptr;
    QLabel* iconImage = nullptr;    // the program's icon
    QLabel* productLabel = nullptr; // name and version
    QPushButton* okButton = nullptr;
    QToolButton* infoButton = nullptr;
    QLabel* linkLabel = nullptr; // the maker's site
    QFrame* hiddenPanel = nullptr;
    QLabel* hiddenImage = nullptr;
    QMenu* infoMenu = nullptr;
    QAction* acknowledgementsAction = nullptr;
    QAction* uninstallAction = nullptr;
    QAction* licenseAction = nullptr;
    QTimer* rainTimer = nullptr;
    QTimer* slideTimer = nullptr;

    AppInfo m_info;
    QString m_programFolder;
    Rain m_rain;
    QImage m_rainImage;
    WindowDrag m_drag;
    LinkClick m_linkClick;
    const QObject* m_lastMenuButton = nullptr;
    const QObject* m_lastMenu = nullptr;
    quint64 m_lastMenuClosed = 0;
    // The native window whose screen changes redraw the pictures.
    QPointer<QWindow> m_screenWatched;
};

// Shows a new about box for the program, modal over the parent, and deletes it once it is
// closed.
void openAboutBox(QWidget* parent, const AppInfo& info);
