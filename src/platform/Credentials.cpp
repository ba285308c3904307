/*
 * Backs the credentials seam with QtKeychain: each read, write or remove builds a job on the
 * stack, and run() starts it and blocks in a nested event loop, under a RunGuard, until the job's
 * finished signal quits that loop. credentials() returns the installed object, else the per-run
 * keyring instance.
 */
#include "platform/Credentials.h"

#include "platform/EventPump.h"
#include "platform/RunObjects.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <utility>

namespace platform {

namespace {

// The run's credentials: the one installed, else the keyring's.
struct CredentialsSeam {
    KeyringCredentials keyring;
    Credentials* installed = nullptr;
};

// Runs a job to its end while pending events run; the job's error afterwards.
QKeychain::Error run(QKeychain::Job& job)
{
    // The job lives on the caller's stack, so it must not delete itself when finished; with
    // insecure fallback off, secrets never go to the library's plain-file store.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    const platform::RunGuard run;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    run.runUntilQuit(loop);
    return job.error();
}

} // namespace

std::optional<QString> KeyringCredentials::read(const QString& service, const QString& key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    if (run(job) != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeyringCredentials::write(const QString& service, const QString& key, const QString& secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(secret);
    return run(job) == QKeychain::NoError;
}

bool KeyringCredentials::remove(const QString& service, const QString& key)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    const QKeychain::Error error = run(job);
    // A missing entry counts as removed, so removing twice still answers true.
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

Credentials& credentials()
{
    CredentialsSeam& seam = runObject<CredentialsSeam>();
    return seam.installed ? *seam.installed : seam.keyring;
}

Credentials* setCredentials(Credentials* credentials)
{
    return std::exchange(runObject<CredentialsSeam>().installed, credentials);
}

} // namespace platform
