#pragma once

#include <QByteArrayView>
#include "datastore/clsFVF.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
struct VerlagRecord;
class clsDataCollection;
namespace BinaryRecord {
class Reader;
}

/// The name of the work file that the data-file routines are working on; set
/// by EncryptedDataFile::WorkFile while one lives, "" otherwise.
const QString& DataWorkFile();

/// Reading and writing the encrypted data files of the data folder (forms
/// stock, users, customer key, publishers). These files hold what users paid
/// for, so the rules are strict:
///
/// - plain content exists only in work files of the run's private temp folder,
///   never in the data folder;
/// - a read succeeds only when the file decrypts with valid padding and the
///   reader uses every byte of the plain content;
/// - a write builds the complete plain content in a work file, encrypts it
///   beside the target and renames it over the target: on any failure the
///   target is byte for byte what it was;
/// - a file that cannot be read is moved aside under a new name before anything
///   is written in its place (keepDamaged), and the user is told.
namespace EncryptedDataFile {

/// A new registered temporary file in the run's private folder, removed (and
/// unregistered) when the scope ends. While it lives DataWorkFile names it.
/// Throws platform::RuntimeError (75) when no file can be made.
class WorkFile {
public:
    WorkFile();
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    const QString& path() const { return m_file.path(); }

private:
    ScopedTempFile m_file;
    QString m_previous;
};

/// Reads the plain content with reader, which starts at the first byte of
/// plain (a parser that tries a second layout starts a new reader over plain);
/// returns 0 or the run-time error number of the failure.
using Parse = std::function<int(QByteArrayView plain, BinaryRecord::Reader& reader)>;
/// Writes the plain content; returns 0 or the run-time error number.
using Produce = std::function<int(QIODevice& plain)>;
/// Accepts or refuses the encrypted file before it replaces the target.
using Verify = std::function<bool(const QString& encrypted)>;

/// Decrypts file with key into a work file and hands its content to parse; a
/// file that still holds the bytes of its last decryption with this key is
/// not decrypted again (its kept plain content is parsed).
/// Returns 0 only when the file decrypts with valid padding, parse returns 0
/// and the reader has used every byte; otherwise the error number: 53 for a missing
/// file, 321 for bytes that do not decrypt or trailing bytes, 5 for an
/// unusable key, or what parse returned.
int read(const QString& file, const Parse& parse, const QString& key);

/// Replaces target by the encryption with key of what produce writes. Returns 0,
/// or the error number of the first failure (the plain write's, e.g. 61 for a
/// full disk; 75 when encrypting or renaming failed; 5 for an unusable key);
/// target is then unchanged.
int write(const QString& target, const Produce& produce, const QString& key);

/// Encrypts plainFile with key beside target and renames the result over
/// target, after verify (when given) accepted it. Returns 0 or an error number
/// as write does; target is unchanged on a failure.
int encryptInto(const QString& plainFile, const QString& target, const QString& key, const Verify& verify = {});

/// True when a read error of read() lies in the file's content (it does not
/// decrypt, or its records do not fit): only such a file is moved aside. An
/// unusable key or a file that cannot be opened is not the file's fault.
bool isDamaged(int error);

/// Whether two collections hold the same records in the same order: keys,
/// value types and values alike (the read-back check of every rewrite).
bool sameRecords(const clsDataCollection& a, const clsDataCollection& b);

/// Moves an unreadable file aside to "<name>.beschaedigt-<yyyymmdd-hhnnss>"
/// (a number appended when that name is taken; copied there when it cannot
/// be moved) and returns the new name; "" when neither worked.
QString keepDamaged(const QString& file);

/// Moves the unreadable file aside (keepDamaged) and shows a message through
/// the prompt seam that names both files, led by `lead` when it is not empty.
/// The file is noted among this start's `unreadStores`.
/// Returns the name the file was kept under ("" when it could not be moved).
QString keepDamagedAndReport(const QString& file, const QString& lead = QString(),
                             const QString& title = QString(), int icon = 0);

/// The text of that message.
QString damagedMessage(const QString& file, const QString& kept, const QString& lead);

/// The text of the message for a store that is there but could not be read
/// for a reason other than its content: it names the file and says what
/// stands at its name where that is not the program's file (a link, a pipe,
/// a folder, a file this user may not read), which another user or program
/// of a shared data folder may have put there. Led by `lead` and ended by
/// `consequence` when they are not empty.
QString unreadableMessage(const QString& file, const QString& lead, const QString& consequence = QString());

/// Notes `file` among the stores left unread (`unreadStores`) and shows
/// unreadableMessage through the prompt seam. Until a read of it succeeds,
/// write and encryptInto refuse to replace it while anything stands at its
/// name (error 75).
void reportUnreadable(const QString& file, const QString& lead, const QString& consequence = QString(),
                      const QString& title = QString(), int icon = 0);

/// The stores of this start that were there but not read (each once): those
/// kept as they are (`reportUnreadable`) and those kept aside as damaged
/// (`keepDamagedAndReport`). No new registration is offered over them.
QStringList unreadStores();
/// Forgets them (a new start reads every store again).
void forgetUnreadStores();

/// Writes the publishers file (VerlageFile()): a serial container with the
/// header "Verlage001" and one keyed-collection part per record (keys "0" to
/// "20", and "21" when withExtra4), encrypted with the file key, read back
/// and compared before it replaces the old file. Throws platform::RuntimeError
/// on any failure; the old file is then unchanged.
void writeVerlageFile(const QList<VerlagRecord>& records, bool withExtra4);

} // namespace EncryptedDataFile
