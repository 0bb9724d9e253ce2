#pragma once

#include <QWidget>

// FFmpeg's log of one conversion, read-only, in a fixed-width font, with its progress lines
// shown as a terminal shows them. Deleted when closed.
class LogWindow : public QWidget
{
    Q_OBJECT

public:
    LogWindow(const QString& source, const QString& log, QWidget* parent = nullptr);
};
