/*
 * Finishes error-box text: "Disk full" becomes "Disk full.", "Done!" stays.
 */
#include "core/errortext.h"

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}
