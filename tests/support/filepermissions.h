#pragma once

#include <QtGlobal>

#include <initializer_list>
#ifndef Q_OS_WIN
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// While it lives, the calling thread is held to file permissions even when the tests run as
// root: it takes the capabilities that override them out of its own effective set (other
// threads keep theirs) and puts them back at the end. Without it, a read-only file is no test
// for an administrator. holds() tells whether permissions now count for this thread.
#ifdef Q_OS_WIN
// Windows keeps access rights in ACLs, not in the permission bits tests set, and Wine applies
// neither: on Windows permissions never count here.
class FilePermissionsHold
{
public:
    bool holds() const { return false; }
};
#else
class FilePermissionsHold
{
public:
    FilePermissionsHold()
    {
        if (::geteuid() != 0) {
            m_holds = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        }
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
        m_holds = m_dropped;
    }

    ~FilePermissionsHold()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

    FilePermissionsHold(const FilePermissionsHold&) = delete;
    FilePermissionsHold& operator=(const FilePermissionsHold&) = delete;

    bool holds() const { return m_holds; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
    bool m_holds = false;
};
#endif
