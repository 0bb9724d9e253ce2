/*
 * Sorts mouse events and keeps the state behind dragging a captionless window and behind a label
 * that acts as a link; events must be fed in the order they arrive, so that the pointer position
 * or press flag saved from one event is there for the next.
 */
#include "widgets/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

bool isMouseEvent(const QEvent* event)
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

bool isMousePress(const QEvent* event)
{
    return event->type() == QEvent::MouseButtonPress ||
           event->type() == QEvent::MouseButtonDblClick;
}

void WindowDrag::press(const QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    m_dragging = true;
    m_lastPoint = event->globalPosition().toPoint();
}

void WindowDrag::follow(QWidget* window, const QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint point = event->globalPosition().toPoint();
    // Screen coordinates, because the window moves under the pointer: a pointer 5 px right of its
    // last point moves the window 5 px right.
    window->move(window->pos() + point - m_lastPoint);
    m_lastPoint = point;
}

bool LinkClick::clicked(const QWidget* label, const QEvent* event)
{
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (isMousePress(event)) {
        m_pressed = mouse->button() == Qt::LeftButton;
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton)
        return false;
    const bool click = m_pressed && label->rect().contains(mouse->position().toPoint());
    m_pressed = false;
    return click;
}
