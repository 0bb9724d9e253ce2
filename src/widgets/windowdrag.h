#pragma once

#include <QPoint>

class QEvent;
class QMouseEvent;
class QWidget;

bool isMouseEvent(const QEvent* event);
// A press, the second press of a double click included.
bool isMousePress(const QEvent* event);

// Moving a window by dragging its body, for windows without a caption bar to hold: any button
// but the right one starts the drag; the window follows the pointer until the button is let go.
class WindowDrag
{
public:
    void press(const QMouseEvent* event);
    // Moves the window by how far the pointer went since the last step.
    void follow(QWidget* window, const QMouseEvent* event);
    void release() { m_dragging = false; }
    bool isDragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    QPoint m_lastPoint; // screen position of the pointer at the last step
};

// A label that works as a link: a left press and a left release both on the label make a
// click. Feed it the label's mouse events; it answers true for the release that clicks.
class LinkClick
{
public:
    bool clicked(const QWidget* label, const QEvent* event);

private:
    bool m_pressed = false;
};
