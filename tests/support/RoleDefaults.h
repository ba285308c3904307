#pragma once
// Do-nothing bodies of every main-window role, for the stand-ins of tests.
// The roles themselves have none: the window must implement every member.
// A stand-in derives from the defaults of the roles it plays and overrides
// what its test looks at.

#include "clientui/ClientWindowRoles.h"
#include "pdfengine/FormEngineRole.h"
#include "startup/MainWindowRoles.h"

namespace fvtest {

class CurrentFormDefaults : public MainWindow::CurrentForm {
public:
    // Reports failure and leaves the passed name as it was given.
    bool LoadForm(QString&, bool = false) override { return false; }
    FormFileHeader CurrentFormHeader() const override { return {}; }
    // Reports -1 as the form's id, while CurrentPublisherId reports 0.
    qint32 CurrentFormID() const override { return -1; }
    QString CurrentFormNumber() const override { return {}; }
    qint32 CurrentPublisherId() const override { return 0; }
    void CurrentPublisherId(qint32) override {}
    QString lblVerlag() const override { return {}; }
    QString lblFNummer() const override { return {}; }
    QString lblBezeichnung() const override { return {}; }
    QString lblBezeichnungToolTip() const override { return {}; }
    QString lblEP() const override { return {}; }
    void CheckActualVersion_2() override {}
    void OpenDialogFilter(const QString&) override {}
};

class CounterViewDefaults : public MainWindow::CounterView {
public:
    void RefreshCounterValues(qint32) override {}
    void PrivatePublic(bool) override {}
    // This is the only default in these classes that answers true rather than an empty, false or
    // zero value.
    bool CounterPrivatePublic() const override { return true; }
    void CountKontingent(qint32) override {}
    void CheckOeffentlichMoeglich() override {}
    void ShowStoreWait(bool) override {}
};

class TransferIndicatorDefaults : public MainWindow::TransferIndicator {
public:
    void ShowZert(bool) override {}
};

class WindowFrameDefaults : public MainWindow::WindowFrame {
public:
    void Enabled(bool) override {}
    void MousePointer(qint32) override {}
    QString Caption() const override { return {}; }
    // Discards the caption, so Caption() still returns an empty string.
    void Caption(const QString&) override {}
    void Result(bool) override {}
    void pTree_Resize() override {}
    void pPDF_Resize() override {}
    void pPDFBackColor(qint32) override {}
    QString lblCFerrovant() const override { return {}; }
    void lblCFerrovant(const QString&) override {}
    void MDIForm_Activate(const modFileOperations::FormFileNames&) override {}
    void ExitUpdateRunning(bool) override {}
};

class MenuCommandsDefaults : public MainWindow::MenuCommands {
public:
    void cmd_Click(qint32) override {}
    void DecideCommandsAgain() override {}
    void SetPDFPrintButton() override {}
    QList<ToolbarButtonFacts> ToolbarButtons() const override { return {}; }
    void MenuEntryVisible(const QString&, bool) override {}
    void mStoerungsmeldung_Click() override {}
    void mInternetInfo_Click() override {}
    void mAcrobatInfo_Click() override {}
    void LoadOldFiles() override {}
    void msUpdate(bool, const QString&) override {}
    void lblUpdateInfo(bool, const QString&, const QString&, qint32) override {}
};

class PublishersMenuDefaults : public MainWindow::PublishersMenu {
public:
    // Rows handed in are dropped, so VerlagMenuRows() stays empty.
    void SetVerlagMenu(const QList<VerlagMenuEntry>&) override {}
    QList<VerlagMenuEntry> VerlagMenuRows() const override { return {}; }
    void mVerlage(bool, bool) override {}
    void mVerlagData(const QString&, const QString&, bool) override {}
    void msVerlage_Click(qint32) override {}
};

class FormsListDefaults : public MainWindow::FormsList {
public:
    QList<FormsListRow> FormsListRows() const override { return {}; }
    void FillFormsList() override {}
    void SetFormsList(const QList<FormsListRow>&) override {}
    qint32 FormsListIndex() const override { return -1; }
    // The index given is dropped, so FormsListIndex() keeps returning -1.
    void FormsListIndex(qint32) override {}
    void lstFormsEnabled(bool) override {}
};

class AdsPanelDefaults : public MainWindow::AdsPanel {
public:
    // The QString& argument is left untouched.
    void FetchPublics(const QString&, const QString&, const QString&, QString&, bool) override {}
};

class FormEngineDefaults : public MainWindow::FormEngine {
public:
    QMBPdf* PDFqmb() override { return nullptr; }
};

class AccountDefaults : public MainWindow::Account {
public:
    void SetLoginStatus(bool, const QString&, const QString&) override {}
    void UserPasswordRequest(const QString&) override {}
    void ShowNewsInfoHtml() override {}
    void LoginTimerEnabled(bool) override {}
};

class CounterControlDefaults : public MainWindow::CounterControl {
public:
    // Returns null, like PDFqmb above.
    FormsCounterControl* FormsCounter() const override { return nullptr; }
};

} // namespace fvtest
