#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

/// The support view " Lokal vorhandene Formularversionen": the own form files
/// of the current issuer (`LocalForms`) as a fixed-pitch table of publisher,
/// form ID, version, file date and the form's two texts. Built once when the
/// window is made; it shows a snapshot and is not refreshed. The support
/// window makes it and shows it modally.
class frmFormVersionList : public QDialog {
    Q_OBJECT
public:
    explicit frmFormVersionList(QWidget* parent = nullptr);
    ~frmFormVersionList() override;

    /// The text of a number right-aligned in `width` characters; a longer
    /// text keeps only its last `width` characters.
    static QString PadLeft(qint64 value, qint16 width);
    /// The header and the underline row drawn above the table, in drawing
    /// order (underline first); empty when the table shows its message.
    QStringList HeaderRows() const { return m_header; }

    QPlainTextEdit* txForms = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();

    QStringList m_header;
};
