#pragma once
// A fresh data folder with test cipher keys, the stores' tables emptied, a
// scripted prompt and a fixed clock, for the tests of the encrypted data files.

#include "datastore/CipherKeys.h"
#include "datastore/CopyBooking.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperations.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <memory>

namespace fvtest {

inline const QString kStoreFileKey = QStringLiteral("StoreFileKey-0123456789");
inline const QString kStorePasswordKey = QStringLiteral("StorePasswordKey-0123456789abcdefghijklm");
/// The moment of the fixed clock; a damaged file is kept under this stamp.
inline const QDateTime kStoreNow(QDate(2026, 1, 2), QTime(3, 4, 5));
inline const QString kKeptSuffix = QStringLiteral(".beschaedigt-20260102-030405");

/// The bytes a writer produces.
inline QByteArray bytesOf(const std::function<void(QIODevice&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

class DataStoreTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kStoreFileKey, kStorePasswordKey);
        ResetFVF();
        DataPath = path(QStringLiteral("daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        QDir().mkpath(DataPath + QStringLiteral("/Formulare"));
        IssuerNumber = -1;
        StoreTables::SetFormsStockForTest({});
        StoreTables::SetUsersForTest({});
        StoreTables::SetCurrentUser({});
        StoreTables::SetCurrentUserID(0);
        Verlage.clear();
        LocalForms.clear();
        CopyBooking::Reset();
        TransferRecords::Reset();
        m_prompt = std::make_unique<ScriptedPrompt>();
        m_clock = std::make_unique<ScopedClock>(kStoreNow);
        m_keyring = std::make_unique<MemoryCredentials>();
    }
    void TearDown() override
    {
        m_keyring.reset();
        m_clock.reset();
        m_prompt.reset();
        StoreTables::SetFormsStockForTest({});
        StoreTables::SetUsersForTest({});
        StoreTables::SetCurrentUser({});
        StoreTables::SetCurrentUserID(0);
        Verlage.clear();
        LocalForms.clear();
        CopyBooking::Reset();
        IssuerNumber = -1;
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }

    static QString fvs(const QString& name) { return DataPath + QStringLiteral("/Fvs/") + name; }
#ifdef FV_STORE_CHILD
    /// Starts the store child (another program of this data folder) with
    /// |args|, the store's keys added to |env|, and waits for its
    /// "bereit <id>": the id, or -1 (with a failure said) when it never came.
    static qint64 startStoreChild(QProcess& child, const QStringList& args,
                                  QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        env.insert(QStringLiteral("FV_STORE_FILE_KEY"), kStoreFileKey);
        env.insert(QStringLiteral("FV_STORE_PASSWORD_KEY"), kStorePasswordKey);
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(FV_STORE_CHILD), args);
        QByteArray said;
        if (child.waitForStarted(10000)) {
            while (!said.contains('\n') && child.waitForReadyRead(20000))
                said += child.readAllStandardOutput();
        }
        if (!said.startsWith("bereit ")) {
            ADD_FAILURE() << "the other program did not start: " << said.toStdString()
                          << child.readAllStandardError().toStdString();
            return -1;
        }
        return said.mid(7).trimmed().toLongLong();
    }
#endif
    /// One user, "anna", logged in, with |copies| of |form| in her own list
    /// and in the stock, both on disk.
    static void logInUserWithCopies(qint32 userId, qint32 form, qint32 copies)
    {
        UserRecord anna = UserRecord::empty();
        anna.UserID = userId;
        anna.UserName = QStringLiteral("anna");
        StoreTables::SetUsersForTest({anna});
        StoreTables::SetCurrentUserID(userId);
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, FormsStock().Items});
        for (const CopyBooking::List list : {CopyBooking::List::Own, CopyBooking::List::Shared})
            CopyBooking::Book(list, form, [copies](FormCounterRecord& r) { r.PCCount = copies; });
        ASSERT_FALSE(CopyBooking::HasUnsaved());
    }
    ScriptedPrompt& prompt() { return *m_prompt; }
    MemoryCredentials& keyring() { return *m_keyring; }

    /// Writes the encryption of plain with the store's file key to file.
    void writeEncrypted(const QString& file, const QByteArray& plain, const QString& key = kStoreFileKey) const
    {
        const QString source = path(QStringLiteral("plain.tmp"));
        writeBytes(source, plain);
        ASSERT_EQ(modCryptoSys::EncryptFile(source, file, key), modCryptoSys::Ok);
        QFile::remove(source);
    }
    /// The decryption of file with the store's file key; empty when it does not decrypt.
    QByteArray decrypted(const QString& file) const
    {
        const QString target = path(QStringLiteral("decrypted.tmp"));
        if (modCryptoSys::DecryptFile(file, target, kStoreFileKey) != modCryptoSys::Ok)
            return {};
        const QByteArray bytes = readBytes(target);
        QFile::remove(target);
        return bytes;
    }
    /// Every file of the Fvs folder but the stores' lock files, which stay
    /// there for the next holder.
    static QStringList fvsFiles()
    {
        QStringList files = QDir(DataPath + QStringLiteral("/Fvs")).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        files.removeIf([](const QString& name) { return name.endsWith(StoreLock::lockFileOf(QString())); });
        return files;
    }


private:
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<MemoryCredentials> m_keyring;
};

} // namespace fvtest
