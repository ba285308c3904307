/*
 * Test doubles for the platform seams. Each one records what the program asked of it in plain
 * lists and answers from queues that a test fills beforehand, falling back to a fixed default once
 * a queue runs dry. The prompt, file picker and modal runner consume one queued answer per call,
 * in call order. The shell and the keyring answer from public flags (succeed, available) that a
 * test may change between calls, and the shell records every request whether it succeeds or not.
 */
#include "support/ScriptedSeams.h"

#include <QDialog>
#include <QFile>

namespace fvtest {

int ScriptedPrompt::ask(const platform::PromptRequest& request)
{
    m_shown.append(request);
    if (m_look)
        m_look(request);
    // Answers are used up in call order. With none left, platform::defaultAnswer for the request's
    // style decides, so a box the test did not script takes its default button.
    return m_answers.isEmpty() ? platform::defaultAnswer(request.style) : m_answers.dequeue();
}

int ScriptedPrompt::askWithCheckBox(const platform::PromptRequest& request, bool& ticked)
{
    // A queued tick is dequeued before ask runs, so only boxes that carry a check box use up
    // ticks. The box still goes through ask, where it is recorded and uses up one queued answer
    // like any other box. With no tick queued, the box stays unticked.
    ticked = !m_ticks.isEmpty() && m_ticks.dequeue();
    return ask(request);
}

QStringList ScriptedPrompt::texts() const
{
    QStringList out;
    for (const auto& r : m_shown)
        out.append(r.text);
    return out;
}

void ScriptedFilePicker::choose(const QString& path, int filterIndex)
{
    platform::FilePickResult r;
    r.accepted = true;
    r.paths = QStringList{path};
    r.filterIndex = filterIndex;
    m_results.enqueue(r);
}

void ScriptedFilePicker::cancel()
{
    m_results.enqueue(platform::FilePickResult{});
}

platform::FilePickResult ScriptedFilePicker::pick(const platform::FilePickRequest& request)
{
    m_requests.append(request);
    return m_results.isEmpty() ? platform::FilePickResult{} : m_results.dequeue();
}

int ScriptedShowModal::exec(QDialog& dialog)
{
    // The name comes from the dialog's meta-object, so a test sees the most derived QObject class
    // of the dialog rather than QDialog.
    m_shown.append(QString::fromLatin1(dialog.metaObject()->className()));
    if (m_handlers.isEmpty())
        return QDialog::Rejected;
    return m_handlers.dequeue()(dialog);
}

bool RecordingShell::openUrl(const QUrl& url)
{
    urls.append(url);
    return succeed;
}

bool RecordingShell::openDocument(const QString& path)
{
    documents.append(path);
    return succeed;
}

bool RecordingShell::startProgram(const QString& program, const QStringList& arguments, qint64* id)
{
    programs.append(QStringList{program} + arguments);
    // The id is written only when the caller passed a place for it. A failing start reports
    // process id 0.
    if (id)
        *id = succeed ? processId : 0;
    return succeed;
}

QString RecordingShell::findProgram(const QString& name)
{
    return succeed ? QStringLiteral("/usr/bin/") + name : QString();
}

bool RecordingShell::handOver(const QString& helper, const QStringList& arguments)
{
    programs.append(QStringList{helper} + arguments);
    return succeed;
}

bool RecordingShell::moveToTrash(const QString& path)
{
    trashed.append(path);
    // The path is recorded even when the call fails. On success the file is really deleted, so the
    // result also depends on QFile::remove managing it.
    return succeed && QFile::remove(path);
}

std::optional<QString> MemoryCredentials::read(const QString& service, const QString& key)
{
    const auto found = entries.constFind(service + QLatin1Char('/') + key);
    // With available false nothing is found, not even entries stored earlier.
    if (!available || found == entries.constEnd())
        return std::nullopt;
    return *found;
}

bool MemoryCredentials::write(const QString& service, const QString& key, const QString& secret)
{
    if (!available)
        return false;
    entries.insert(service + QLatin1Char('/') + key, secret);
    return true;
}

bool MemoryCredentials::remove(const QString& service, const QString& key)
{
    if (!available)
        return false;
    entries.remove(service + QLatin1Char('/') + key);
    return true;
}

} // namespace fvtest
