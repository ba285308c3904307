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
    const QString file = FVF().CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return file;
}

} // namespace

bool writeOwnFormFile(const QString& target, const FormFileHeader& header, TestForms::Kind kind, const QString& key)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(buffer);
    FormFileRecords::write(w, header);
    if (!w.ok())
        return false;
    clsFVF& fvf = FVF();
    const QString block = tempWith(buffer.data());
    const QString pdf = tempWith(TestForms::bytes(kind));
    const QString inner = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    const QString encrypted = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    bool ok = !block.isEmpty() && !pdf.isEmpty();
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (ok) {
        QFile::remove(inner);
        fvf.CombineFiles(block, pdf, inner);
        ok = fvf.Encrypt(inner, encrypted, key) == 0;
    }
    if (ok) {
        QFile::remove(target);
        fvf.CombineFiles(block, encrypted, target);
        ok = QFileInfo(target).isFile();
    }
    for (const QString& file : {block, pdf, inner, encrypted})
        if (!file.isEmpty())
            fvf.TempFileListRemoveFile(file);
    return ok;
}

} // namespace fvtest
