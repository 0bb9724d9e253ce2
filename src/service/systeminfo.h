#pragma once

#include "platform/osinfo.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

// "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)": the release name,
// then the kernel's version numbers and the architecture of the system. Never fails.
QString osDescription();

// The user's language and country as "en-US"; "xx" for the C and POSIX locales and for a
// locale the system does not have installed. Never fails.
QString localeTag();

// An identifier of this machine in the form of a GUID, derived from the system's machine id
// with a keyed hash so the raw id never leaves the machine; empty when the system has none.
// Raises AppError when the system's id is not text.
QString machineId();

// The parts of the above that work on given values.

// The description osDescription gives for the values.
QString formatOsDescription(const platform::OsInfo& info);

// "en-US" for the locale; "xx" for the C and POSIX locales and for any it cannot express so.
QString localeTag(const QLocale& locale);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" derived from a system machine id of 32 hexadecimal
// digits (either letter case). Raises AppError for anything else.
QString deriveMachineId(const QByteArray& systemId);
