#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Where the user types a template for output names ("{artist} - {title}"). A field that is not
// one of the known ones, or a brace left open, is named under the field at once, and the
// template cannot be taken until it is put right.
class OutputNameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OutputNameDialog(const QString& outputTemplate, QWidget* parent = nullptr);

    QString outputTemplate() const;

private:
    void check();

    QLineEdit* m_edit = nullptr;
    QLabel* m_problem = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
