#pragma once

#include "core/apperror.h"
#include "core/weblinks.h"

#include <QString>
#include <QStringList>

// The maker's web service. The one place its addresses are written.
namespace Service {
// Host name of the web service, without scheme.
inline const QString kHost = kMakerHost;
// The update check's endpoint: host and path, without scheme.
inline const QString kUpdateCheckEndpoint = kHost + QStringLiteral("/php/check2.php");
// The feedback endpoint: host and path, without scheme.
inline const QString kFeedbackEndpoint = kHost + QStringLiteral("/php/feedback.php");
// The maker's home page, scheme included.
inline const QString kHomePageUrl = makerSiteUrl(QStringLiteral("/"));
} // namespace Service

// A failed service request. The message is worded here for time-outs, replies too large and
// error statuses, and is the HTTP library's own for the rest.
class ServiceError : public AppError
{
public:
    enum class Kind
    {
        Failed,      // no exchange: no connection, a broken one, a refused TLS handshake
        TimedOut,    // the connection or the response took longer than allowed
        TooLarge,    // the reply is over 1 MiB
        Untrusted,   // the server's certificate was not accepted
        ErrorStatus, // an HTTP status of 400 to 599 where that fails
    };

    explicit ServiceError(const QString& message, Kind kind = Kind::Failed)
        : AppError(message), m_kind(kind)
    {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Sends the fields ("name=value" lines, in order) as an HTML form by POST and answers the reply
// body as text, decoded by the charset the reply declares (UTF-8 when none or unknown). An
// https:// address (any letter case) gets "Connection: close" and a charset in its Content-Type
// and returns the body whatever the HTTP status; any other address fails on a status of 400 to
// 599. The connection gets timeoutMs, and the response timeoutMs more from the moment the
// connection stands. Redirections are not followed. Certificates are checked. A reply over 1 MiB
// fails. Safe to call from any thread. Raises ServiceError.
QString postServiceRequest(const QString& url, const QStringList& fields, int timeoutMs);

// The reply of one request to the service.
struct ServiceReply
{
    QString text; // the reply; empty when the request failed
    bool answered = false;
    QString httpsError; // the failure message, if it failed
};
// Posts to "https://" + endpoint, once. A failure is never retried over plain HTTP: whoever can
// spoil the TLS exchange would then read the request (an e-mail address, for one) and write the
// reply. Raises nothing.
ServiceReply sendServiceRequest(const QString& endpoint, const QStringList& fields, int timeoutMs);

// Tests: a PEM certificate file to trust besides the system's, for every thread; empty text
// goes back to the system's alone. Set it before requests.
void setExtraTrustedCertificates(const QString& pemFile);
