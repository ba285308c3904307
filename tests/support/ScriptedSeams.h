#pragma once

#include "platform/Clock.h"
#include "platform/Credentials.h"
#include "platform/FilePicker.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "platform/ui/ShowModal.h"

#include <QList>
#include <QMap>
#include <QQueue>
#include <QUrl>

#include <functional>

namespace fvtest {

/// Answers message boxes from a queue (the box's default button when the
/// queue is empty) and records every box shown. Installed while it lives.
class ScriptedPrompt final : public platform::Prompt {
public:
    ScriptedPrompt() { platform::setPrompt(this); }
    ~ScriptedPrompt() override { platform::setPrompt(nullptr); }

    void answer(int result) { m_answers.enqueue(result); }
    /// Ticks the check box of the next box that has one.
    void tickNextCheckBox() { m_ticks.enqueue(true); }
    /// Runs `look` whenever a box shows, while it shows: what the user sees beside it.
    void whileShown(std::function<void(const platform::PromptRequest&)> look) { m_look = std::move(look); }
    int ask(const platform::PromptRequest& request) override;
    int askWithCheckBox(const platform::PromptRequest& request, bool& ticked) override;

    const QList<platform::PromptRequest>& shown() const { return m_shown; }
    /// The texts of all boxes shown, in order.
    QStringList texts() const;

private:
    QQueue<int> m_answers;
    QQueue<bool> m_ticks;
    QList<platform::PromptRequest> m_shown;
    std::function<void(const platform::PromptRequest&)> m_look;
};

/// Answers file and folder pickers from a queue (cancel when empty) and
/// records every request.
class ScriptedFilePicker final : public platform::FilePicker {
public:
    ScriptedFilePicker() { platform::setFilePicker(this); }
    ~ScriptedFilePicker() override { platform::setFilePicker(nullptr); }

    void choose(const QString& path, int filterIndex = 0);
    void cancel();
    platform::FilePickResult pick(const platform::FilePickRequest& request) override;

    const QList<platform::FilePickRequest>& requests() const { return m_requests; }

private:
    QQueue<platform::FilePickResult> m_results;
    QList<platform::FilePickRequest> m_requests;
};

/// Closes modal dialogs without a loop: each dialog goes to the next queued
/// handler (which may fill it and returns the result), else it is rejected.
class ScriptedShowModal final : public platform::ShowModal {
public:
    using Handler = std::function<int(QDialog&)>;
    ScriptedShowModal() { platform::setShowModal(this); }
    ~ScriptedShowModal() override { platform::setShowModal(nullptr); }

    void then(Handler handler) { m_handlers.enqueue(std::move(handler)); }
    int exec(QDialog& dialog) override;

    /// Class names of the dialogs shown, in order.
    const QStringList& shown() const { return m_shown; }

private:
    QQueue<Handler> m_handlers;
    QStringList m_shown;
};

/// Records what the program asks of the desktop shell and succeeds (or fails, when told).
class RecordingShell final : public platform::Shell {
public:
    RecordingShell() { platform::setShell(this); }
    ~RecordingShell() override { platform::setShell(nullptr); }

    bool openUrl(const QUrl& url) override;
    bool openDocument(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& arguments, qint64* processId = nullptr) override;
    QString findProgram(const QString& name) override;
    bool moveToTrash(const QString& path) override;
    /// Recorded with the programs (helper first).
    bool handOver(const QString& helper, const QStringList& arguments) override;
    QString lastError() const override { return succeed ? QString() : failure; }

    bool succeed = true;
    /// What a failed call reports.
    QString failure = QStringLiteral("Auf diesem Rechner ist kein Programm dafür eingerichtet.");
    QList<QUrl> urls;
    QStringList documents;
    QList<QStringList> programs; // program first, then its arguments
    /// The process ID a successful start reports.
    qint64 processId = 4711;
    QStringList trashed;
};

/// A fixed clock installed while it lives.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& at) : m_clock(at) { platform::setClock(&m_clock); }
    ~ScopedClock() { platform::setClock(nullptr); }
    platform::FixedClock& clock() { return m_clock; }

private:
    platform::FixedClock m_clock;
};

/// An in-memory keyring, installed while it lives (the shared test main keeps
/// one installed, so no test reaches a real keyring). With available false it
/// behaves like a desktop without a keyring: nothing is read or stored.
class MemoryCredentials final : public platform::Credentials {
public:
    MemoryCredentials() : m_previous(platform::setCredentials(this)) {}
    ~MemoryCredentials() override { platform::setCredentials(m_previous); }
    MemoryCredentials(const MemoryCredentials&) = delete;
    MemoryCredentials& operator=(const MemoryCredentials&) = delete;

    std::optional<QString> read(const QString& service, const QString& key) override;
    bool write(const QString& service, const QString& key, const QString& secret) override;
    bool remove(const QString& service, const QString& key) override;

    bool available = true;
    /// Entries by "<service>/<key>".
    QMap<QString, QString> entries;

private:
    platform::Credentials* m_previous;
};

} // namespace fvtest
