#pragma once
// Printers for the program's printer choice on a machine without any: the
// names and the system's default a test gives, installed for as long as the
// object lives (the system's again after).

#include "startup/ProgramPrinter.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace fvtest {

class InstalledPrinters final : public ProgramPrinter::PrinterSource {
public:
    InstalledPrinters(QStringList installed, QString systemDefaultName)
        : names(std::move(installed))
        , defaultName(std::move(systemDefaultName))
    {
        ProgramPrinter::setPrinterSource(this);
    }
    ~InstalledPrinters() override { ProgramPrinter::setPrinterSource(nullptr); }
    InstalledPrinters(const InstalledPrinters&) = delete;
    InstalledPrinters& operator=(const InstalledPrinters&) = delete;

    QStringList available() override { return names; }
    QString systemDefault() override { return defaultName; }

    /// What the system says from now on.
    QStringList names;
    QString defaultName;
};

} // namespace fvtest
