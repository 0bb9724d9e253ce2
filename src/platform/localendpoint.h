#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// The name of the local endpoint through which a new start of the program reaches the window
// already open for the same user and display. Only that user can reach it: on Linux it lies in
// the user's runtime folder, and its name carries the user's id and the display; on Windows it
// is a named pipe whose name carries the user's SID and the session.
QString windowEndpointName();

// Whether the process at the other end of a connected local socket (a socket on Linux, a named
// pipe's handle on Windows) runs as this user.
bool peerIsSameUser(qintptr socketDescriptor);

} // namespace platform
