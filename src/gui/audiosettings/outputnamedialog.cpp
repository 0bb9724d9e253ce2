/*
 * Builds a dialog for editing an output-name template and keeps its OK button in step with what is
 * typed. The constructor lays out a caption, a line edit seeded with the given template, a help
 * line listing every field from outputNameFields() in braces, a problem label and OK/Cancel. Each
 * edit runs check(), which tests the trimmed text with unknownOutputNameField() and shows or hides
 * the problem. outputTemplate() returns the same trimmed text that check() judged.
 */
#include "gui/audiosettings/outputnamedialog.h"

#include "engine/outputname.h"
#include "widgets/colourscheme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OutputNameDialog::OutputNameDialog(const QString& outputTemplate, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OutputNameDialog"));
    setWindowTitle(QStringLiteral("Output Names"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Name each output &after:"), this);
    layout->addWidget(caption);
    m_edit = new QLineEdit(outputTemplate, this);
    m_edit->setObjectName(QStringLiteral("outputNameEdit"));
    m_edit->setPlaceholderText(QStringLiteral("{artist} - {title}"));
    m_edit->setMinimumWidth(360);
    // The "&" in the caption gives it a keyboard mnemonic; this buddy link sends that mnemonic's
    // focus to the edit.
    caption->setBuddy(m_edit);
    layout->addWidget(m_edit);
    QStringList fields;
    for (const QString& field : outputNameFields())
        fields << QLatin1Char('{') + field + QLatin1Char('}');
    auto* help = new QLabel(
        QStringLiteral("Fields: %1. A source that lacks a field's tag keeps its own name.")
            .arg(fields.join(QStringLiteral(", "))),
        this);
    help->setObjectName(QStringLiteral("outputNameFields"));
    help->setWordWrap(true);
    layout->addWidget(help);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("outputNameProblem"));
    m_problem->setWordWrap(true);
    // The colour is taken once from the dialog's palette as it is at construction.
    m_problem->setStyleSheet(QStringLiteral("color: %1").arg(problemColour(palette())));
    layout->addWidget(m_problem);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, this, &OutputNameDialog::check);
    // Runs once before any typing, so a template passed in with a bad field, or with no field,
    // shows its problem at once and OK starts disabled.
    check();
}

QString OutputNameDialog::outputTemplate() const
{
    // A template of spaces only comes back empty.
    return m_edit->text().trimmed();
}

void OutputNameDialog::check()
{
    const QString typed = outputTemplate();
    const std::optional<QString> unknown = unknownOutputNameField(typed);
    QString problem;
    // A returned "{" is read as an unclosed brace; any other returned text is taken as the name of
    // an unknown field.
    if (unknown && *unknown == QLatin1String("{"))
        problem = QStringLiteral("A brace is left open: close it with \"}\".");
    else if (unknown)
        problem = QStringLiteral("There is no field {%1}.").arg(*unknown);
    else if (!typed.isEmpty() && !typed.contains(QLatin1Char('{')))
        problem = QStringLiteral("The template names no field: every output would have the same "
                                 "name.");
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // An empty edit shows no message, yet OK stays disabled until something is typed.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty() && !typed.isEmpty());
}
