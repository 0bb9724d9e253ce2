#pragma once

#include "engine/conversionstep.h"
#include "testfiles.h"

#include <QFile>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

// A step whose end the test decides: it starts, reports what the test makes it report, and ends
// when the test says so (or at once, when told to). An OK end with an output writes the file, as
// a real conversion would.
// No signals of its own, so no Q_OBJECT: the step's signals are enough.
class FakeStep : public ConversionStep
{
public:
    using Following = std::function<QList<ConversionStep*>(const QSet<QString>& reserved)>;

    // Every fake step started, in order of starting; a step gone is null.
    static QList<QPointer<FakeStep>>& started()
    {
        static QList<QPointer<FakeStep>> steps;
        return steps;
    }

    explicit FakeStep(QString name, QString output = QString(), double weight = 1.0)
        : m_name(std::move(name)), m_output(std::move(output)), m_weight(weight)
    {}

    // The end it comes to by itself, from the event loop, right after starting.
    FakeStep* endingAt(ConversionStatus status)
    {
        m_endsBy = status;
        m_endsByItself = true;
        return this;
    }
    FakeStep* followedBy(Following following)
    {
        m_following = std::move(following);
        return this;
    }
    FakeStep* labelled(QString label)
    {
        m_label = std::move(label);
        return this;
    }

    void start() override
    {
        m_running = true;
        started() << this;
        if (m_endsByItself)
            end(m_endsBy);
    }
    void stop() override
    {
        if (!m_running)
            return;
        ++m_stops;
        end(ConversionStatus::Stopped);
    }
    double weight() const override { return m_weight; }
    QString plannedOutput() const override { return m_output; }
    QString outputLabel() const override { return m_label; }
    QList<ConversionStep*> followingSteps(const QSet<QString>& reserved) override
    {
        return m_following ? m_following(reserved) : QList<ConversionStep*>();
    }

    // Ends the step as a real one would: from the event loop, once.
    void end(ConversionStatus status, const QString& reason = QString())
    {
        if (!m_running)
            return;
        m_running = false;
        ConversionResult result;
        result.status = status;
        result.reason = reason;
        result.log = m_name + QStringLiteral(" log\n");
        if (status == ConversionStatus::Ok && !m_output.isEmpty()) {
            testfiles::write(m_output, "audio");
            result.output = m_output;
        }
        QMetaObject::invokeMethod(
            this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
    }
    void report(double fraction) { emit progress(fraction, 1000, 1.0); }

    const QString& name() const { return m_name; }
    bool isRunning() const { return m_running; }
    int stops() const { return m_stops; }

private:
    QString m_name;
    QString m_output;
    QString m_label;
    double m_weight;
    Following m_following;
    ConversionStatus m_endsBy = ConversionStatus::Ok;
    bool m_endsByItself = false;
    bool m_running = false;
    int m_stops = 0;
};
