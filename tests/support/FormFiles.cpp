/*
 * Builds encrypted form files and form packages for tests. Binary records are written to a buffer,
 * then the records and the PDF bytes are spilled into temp files. The FVF helper combines and
 * encrypts those temp files. Each temp name is handed back to the helper's remove list at the end,
 * whether the steps worked or not.
 */
#include "support/FormFiles.h"

#include "datastore/BinaryRecord.h"
#include "datastore/clsFVF.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fvtest {
namespace {

QString tempWith(const QByteArray& bytes)
{
    // An empty name signals a failed open or short write; callers treat empty as failure and skip
    // the remaining steps.
    const QString file = FVF().CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return file;
}

} // namespace

bool writeOwnFormFile(const QString& target, const FormFileHeader& header, TestForms::Kind kind, const QString& key)
{
    return writeOwnFormFile(target, header, TestForms::bytes(kind), key);
}

bool writeOwnFormFile(const QString& target, const FormFileHeader& header, const QByteArray& pdfBytes, const QString& key)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(buffer);
    FormFileRecords::write(w, header);
    if (!w.ok())
        return false;
    clsFVF& fvf = FVF();
    const QString block = tempWith(buffer.data());
    const QString pdf = tempWith(pdfBytes);
    const QString inner = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    const QString encrypted = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    bool ok = !block.isEmpty() && !pdf.isEmpty();
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (ok) {
        // Any file already at the temp name is removed first, so CombineFiles writes a fresh one
        // there.
        QFile::remove(inner);
        fvf.CombineFiles(block, pdf, inner);
        ok = fvf.Encrypt(inner, encrypted, key) == 0;
    }
    if (ok) {
        QFile::remove(target);
        // The final layout is the plain header block followed by the encrypted inner file; success
        // is judged only by the target being a regular file afterwards.
        fvf.CombineFiles(block, encrypted, target);
        ok = QFileInfo(target).isFile();
    }
    for (const QString& file : {block, pdf, inner, encrypted})
        if (!file.isEmpty())
            fvf.TempFileListRemoveFile(file);
    return ok;
}

QByteArray writeFormPackage(const QString& target, const QString& key, TestForms::Kind kind)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(buffer);
    w.writeInt16(3);
    w.writeAnsiText16(QStringLiteral("Text"));
    w.writeInt32(1);
    w.writeInt32(2);
    w.writeAnsiText16(QStringLiteral("Mehr"));
    if (!w.ok())
        return {};
    clsFVF& fvf = FVF();
    const QString info = tempWith(buffer.data());
    const QString pdf = tempWith(TestForms::bytes(kind));
    const QString combined = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    QByteArray plain;
    if (!info.isEmpty() && !pdf.isEmpty()) {
        QFile::remove(combined);
        fvf.CombineFiles(info, pdf, combined);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(combined);
        // Encrypt writes straight to target, while the returned bytes are the unencrypted combined
        // file read back, so tests can compare a decryption against them.
        if (fvf.Encrypt(combined, target, key) == 0 && f.open(QIODevice::ReadOnly))
            plain = f.readAll();
    }
    for (const QString& file : {info, pdf, combined})
        if (!file.isEmpty())
            fvf.TempFileListRemoveFile(file);
    return plain;
}

} // namespace fvtest
