#pragma once

#include "widgets/messageboxes.h"

#include <QList>
#include <QString>

// A message box the program would have shown.
struct ShownBox
{
    MessageBoxes::Icon icon;
    QString caption;
    QString text;
};

// While it lives, message boxes are recorded instead of shown.
class BoxRecorder
{
public:
    BoxRecorder()
    {
        MessageBoxes::setRecorder(
            [this](MessageBoxes::Icon icon, const QString& caption, const QString& text) {
                boxes.append({icon, caption, text});
            });
    }
    ~BoxRecorder() { MessageBoxes::setRecorder(nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QList<ShownBox> boxes;
};
