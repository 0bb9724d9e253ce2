#pragma once

#include "engine/conversionstep.h"

// An output that cannot be made, known before anything runs (the part asked for lies outside
// the source): it ends at once with its verdict, as one of the source's outputs.
class RefusedStep : public ConversionStep
{
    Q_OBJECT

public:
    RefusedStep(const QString& output, const QString& label, ConversionResult result,
                QObject* parent = nullptr);

    void start() override;
    void stop() override {}
    double weight() const override { return 0.0; }
    QString plannedOutput() const override { return m_output; }
    QString outputLabel() const override { return m_label; }

private:
    QString m_output;
    QString m_label;
    ConversionResult m_result;
};
