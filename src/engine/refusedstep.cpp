#include "engine/refusedstep.h"

RefusedStep::RefusedStep(const QString& output, const QString& label, ConversionResult result,
                         QObject* parent)
    : ConversionStep(parent), m_output(output), m_label(label), m_result(std::move(result))
{}

void RefusedStep::start()
{
    // Never from inside start(): the queue hears of the end from the event loop.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(m_result); }, Qt::QueuedConnection);
}
