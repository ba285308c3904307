/*
 * Builds the read-only "Systeminformationen" dialog. The constructor fills a fixed-width text view
 * once with the support report's readable text and adds a close button that is the default, so
 * Enter closes it. Show runs the dialog modally on the stack, so it is destroyed when Show
 * returns.
 */
#include "info/frmSystemInfo.h"

#include "platform/ui/ShowModal.h"
#include "startup/SupportReport.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmSystemInfo::frmSystemInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSystemInfo"));
    setWindowTitle(QStringLiteral("Systeminformationen"));
    resize(640, 480);

    txtInfo = new QPlainTextEdit(this);
    txtInfo->setReadOnly(true);
    // The facts of the support report, named in words instead of the report's
    // keys, their values in one column.
    txtInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Without wrapping, each report line keeps its label and value on one row, and long lines
    // scroll sideways instead.
    txtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text is read once here, so the window does not change while it is open.
    txtInfo->setPlainText(modFileOperations::SupportReportReadableText());

    cmdClose = new QPushButton(QStringLiteral("Schließen"), this);
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtInfo, 1);
    layout->addLayout(buttons);
}

void frmSystemInfo::Show(QWidget* parent)
{
    // The window lives on the stack: it is gone as soon as the modal run ends, even though it has
    // a parent.
    frmSystemInfo window(parent);
    platform::execModal(window);
}
