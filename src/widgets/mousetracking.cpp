/*
 * Helpers for raw mouse events: telling their kind, dragging a window that has no caption bar by
 * its body, and recognising a left click on a label. WindowDrag keeps the pointer's last screen
 * position and moves the window by each step's change. LinkClick remembers whether the last press
 * was a left one, so it must be fed both presses and releases.
 */
#include "widgets/mousetracking.h"

#include <QMouseEvent>
#include <QWidget>

bool IsMouseEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

bool IsMousePress(const QEvent* event)
{
    return event->type() == QEvent::MouseButtonPress ||
           event->type() == QEvent::MouseButtonDblClick;
}

void WindowDrag::press(const QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    dragging = true;
    // Screen coordinates stay fixed while the window moves under the pointer; window coordinates
    // would shift with each step.
    const QPoint point = event->globalPosition().toPoint();
    dx = point.x();
    dy = point.y();
}

void WindowDrag::follow(QWidget* window, const QMouseEvent* event)
{
    if (!dragging)
        return;
    const QPoint point = event->globalPosition().toPoint();
    // With the last point at (100,100) and the pointer now at (105,98), the window moves by
    // (5,-2).
    window->move(window->pos() + point - QPoint(dx, dy));
    dx = point.x();
    dy = point.y();
}

bool LinkClick::clicked(const QWidget* label, const QEvent* event)
{
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (IsMousePress(event)) {
        // Every press resets the flag, so a right press after a left one cancels the click.
        m_pressed = mouse->button() == Qt::LeftButton;
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton)
        return false;
    // The position is in the label's own coordinates, so a release outside the label is no click.
    // The flag is cleared either way.
    const bool click = m_pressed && label->rect().contains(mouse->position().toPoint());
    m_pressed = false;
    return click;
}
