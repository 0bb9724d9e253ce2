#pragma once

#include <QEvent>

class QMouseEvent;
class QWidget;

bool IsMouseEvent(const QEvent* event);
// A press, the second press of a double click included.
bool IsMousePress(const QEvent* event);

// Moving a window by dragging its body, for windows without a caption bar to hold: any button
// but the right one starts the drag; the window follows the pointer until the button is let go.
struct WindowDrag
{
    bool dragging = false;
    int dx = 0; // screen position of the pointer at the last step
    int dy = 0;

    void press(const QMouseEvent* event);
    // Moves the window by how far the pointer went since the last step.
    void follow(QWidget* window, const QMouseEvent* event);
    void release() { dragging = false; }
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
