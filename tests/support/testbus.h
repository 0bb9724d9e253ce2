#pragma once

#include "testfiles.h"

#include <QProcess>
#include <QTemporaryDir>

// A session bus of the test's own: a dbus-daemon whose configuration names no services, so
// nothing on it is started on demand and nothing reaches the desktop of whoever runs the test.
// The program's session bus is this one once DBUS_SESSION_BUS_ADDRESS names it before the
// program first uses the bus.
class TestBus
{
public:
    TestBus() = default;
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;
    ~TestBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
    }

    // False when no dbus-daemon can run here.
    bool start()
    {
        m_address = "unix:path=" + m_folder.filePath("bus");
        const QString config = m_folder.filePath("bus.conf");
        const bool written = testfiles::write(
            config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\""
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>" +
                m_address.toUtf8() +
                "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                "<allow receive_sender=\"*\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        if (!written)
            return false;
        m_daemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        // It prints its address once it listens.
        return m_daemon.waitForStarted() && m_daemon.waitForReadyRead(30000);
    }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};
