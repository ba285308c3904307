#pragma once

// Stand-ins for what the viewer's printing asks beyond the document: the
// installed printers and the notice right before a job is handed over.

#include "platform/RunObjects.h"
#include "viewer/ViewerPrinting.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace fvtest {

/// Printers a test names, where print() looks for them while the object
/// lives (the source before it comes back as it goes).
class StandInPrinters final : public viewer::ViewerPrinting::PrinterSource {
public:
    StandInPrinters(QStringList installed, QString systemDefault)
        : m_installed(std::move(installed))
        , m_systemDefault(std::move(systemDefault))
        , m_before(platform::runObject<viewer::ViewerPrinting::RunSettings>().printers)
    {
        viewer::ViewerPrinting::setPrinterSource(this);
    }
    ~StandInPrinters() override { viewer::ViewerPrinting::setPrinterSource(m_before); }
    StandInPrinters(const StandInPrinters&) = delete;
    StandInPrinters& operator=(const StandInPrinters&) = delete;

    QStringList available() const override { return m_installed; }
    QString systemDefault() const override { return m_systemDefault; }

private:
    QStringList m_installed;
    QString m_systemDefault;
    const viewer::ViewerPrinting::PrinterSource* m_before;
};

/// The notice before a hand-off, answered by what a test set; asked only
/// while set.
class ScriptedHandOff final : public viewer::ViewerPrinting::HandOffNotice {
public:
    ScriptedHandOff() = default;
    ~ScriptedHandOff() override { clear(); }
    ScriptedHandOff(const ScriptedHandOff&) = delete;
    ScriptedHandOff& operator=(const ScriptedHandOff&) = delete;

    void set(std::function<bool()> answer)
    {
        m_answer = std::move(answer);
        viewer::ViewerPrinting::setBeforeHandOff(this);
    }
    void clear()
    {
        if (platform::runObject<viewer::ViewerPrinting::RunSettings>().beforeHandOff == this)
            viewer::ViewerPrinting::setBeforeHandOff(nullptr);
    }
    bool mayHandOver() override { return m_answer(); }

private:
    std::function<bool()> m_answer;
};

} // namespace fvtest
