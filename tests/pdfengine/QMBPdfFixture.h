/*
 * Shared scaffolding for the PDF engine tests. EngineTest gives each test a data folder with a
 * forms subfolder, installs the test cipher keys, resets the file helper and the viewer, and
 * builds one engine on an 800 by 1000 container widget, whose signals EngineEvents records as
 * short texts. The helpers write plain test PDFs and own form files, whose layout is a plain
 * header block followed by the encrypted inner container of that block and the PDF; part and
 * innerContainer take such a file apart again for assertions. SetUp and TearDown reset the same
 * global state, so each test starts from the same keys, paths and viewer.
 */
#pragma once

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/FormFileRecords.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "pdfengine/QMBPdf.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TestForms.h"
#include "viewer/ViewerApp.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QStringList>
#include <QWidget>

#include <memory>

/// Reaches the engine's private members for tests.
class QMBPdfTestAccess {
public:
    // Forwards to the engine's ReportAcroError, so a test can drive its error reporting and then
    // check what EngineEvents recorded.
    static void report(QMBPdf& engine, qint32 code, const QString& detail) { engine.ReportAcroError(code, detail); }
    // Returns the path held by the engine's WorkingCopy member, so tests can check where the open
    // document's copy lives.
    static QString workingCopy(const QMBPdf& engine) { return engine.WorkingCopy.path(); }
    // Exposes the engine's static forms-folder check, so tests can probe paths inside and outside
    // formsFolder().
    static bool inFormsFolder(const QString& target) { return QMBPdf::IsInFormsFolder(target); }
};

namespace fvtest {

// These are the keys SetUp installs. writeFormFile and innerContainer encrypt and decrypt with the
// file key directly, so files built here only open under these keys.
inline const QString kTestFileKey = QStringLiteral("TestFileKey-0123456789");
inline const QString kTestPasswordKey = QStringLiteral("TestPasswordKey-0123456789abcdefghijklm");

/// Records the engine's signals as short texts, in order; can cancel closing
/// and shutting down.
class EngineEvents {
public:
    // Connects one lambda per engine signal, and each lambda appends one line to log, so the order
    // of the lines is the order in which the signals were emitted. The lambdas capture this, so
    // the recorder must outlive the engine's connections; EngineTest keeps it as a member and
    // resets the engine first in TearDown.
    void attach(QMBPdf& engine)
    {
        // The code goes into log and the text goes separately into errors, so a test can compare
        // codes in sequence and check the texts on their own.
        QObject::connect(&engine, &QMBPdf::AcroError, [this](qint32 n, const QString& text) {
            log << QStringLiteral("AcroError %1").arg(n);
            errors << text;
        });
        QObject::connect(&engine, &QMBPdf::AcroOpeningStart, [this] { log << QStringLiteral("AcroOpeningStart"); });
        QObject::connect(&engine, &QMBPdf::AcroOpeningFinished,
                         [this](const QString& name, bool modify, bool print, const QString& type) {
                             // The type argument is kept in acrobatType and not in the line, so
                             // log comparisons do not depend on it.
                             log << QStringLiteral("AcroOpeningFinished %1 %2 %3").arg(name, yesNo(modify), yesNo(print));
                             acrobatType = type;
                         });
        // The by-reference flag is set from cancelClosing, which lets a test veto a close by
        // setting cancelClosing to true before asking the engine to close.
        QObject::connect(&engine, &QMBPdf::AcroClosingStart, [this](bool& cancel) {
            log << QStringLiteral("AcroClosingStart");
            cancel = cancelClosing;
        });
        QObject::connect(&engine, &QMBPdf::AcroClosingFinished, [this] { log << QStringLiteral("AcroClosingFinished"); });
        QObject::connect(&engine, &QMBPdf::AcroSavingStart,
                         [this](const QString& file) { log << QStringLiteral("AcroSavingStart ") + file; });
        QObject::connect(&engine, &QMBPdf::AcroSavingFinished, [this](const QString& file, bool ok) {
            log << QStringLiteral("AcroSavingFinished %1 %2").arg(file, yesNo(ok));
        });
    }

    // Spells booleans as true or false, so a log line reads like "AcroSavingFinished f.pdf true".
    static QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    /// The entries that start with `prefix`.
    QStringList only(const QString& prefix) const { return log.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix))); }

    QStringList log;
    QStringList errors;
    QString acrobatType;
    bool cancelClosing = false;
};

/// A data folder with its forms folder, our own cipher keys, a fresh viewer
/// and one engine initialised on a plain container widget.
/// The files in the run's private temp folder (working copies, temp copies).
inline QStringList runFolderFiles()
{
    QStringList found;
    // Lists only plain files, hidden ones included, that lie directly in the run's temp folder;
    // without the Subdirectories flag the iterator does not descend, so nested files are not
    // reported.
    QDirIterator it(FVF().RunTempFolder(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        // Only the bare name is collected, so tests compare against names and not full paths.
        found << it.fileName();
    }
    return found;
}

class EngineTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Later writes through writeFormFile and innerContainer use kTestFileKey, so they match
        // the keys the engine now holds.
        CipherKeys::setKeys(kTestFileKey, kTestPasswordKey);
        ResetFVF();
        viewer::ViewerApp::resetForTesting();
        SystemData.Clear();
        ProgramName = QStringLiteral("Ferrovant");
        // DataPath points into the test's own folder, so formsFolder() lies below it and is
        // created on the next line.
        DataPath = path(QStringLiteral("data/Ferrovant"));
        QDir().mkpath(formsFolder());
        container = std::make_unique<QWidget>();
        container->resize(800, 1000);
        // The engine is initialised on the container before the recorder attaches, so nothing
        // emitted during Initialize reaches the log.
        engine = makeEngine(*container);
        events.attach(*engine);
    }

    void TearDown() override
    {
        // Teardown runs SetUp in reverse: first the engine, then the widget it was initialised on,
        // then the viewer, the viewer factory, the globals, the keys and the file helper.
        engine.reset();
        container.reset();
        viewer::ViewerApp::resetForTesting();
        // A test may install a viewer factory; clearing it here keeps that factory out of the next
        // test.
        QMBPdf::setViewerFactory(nullptr);
        SystemData.Clear();
        DataPath.clear();
        CipherKeys::reset();
        ResetFVF();
        EnvironmentTest::TearDown();
    }

    static std::unique_ptr<QMBPdf> makeEngine(QWidget& in)
    {
        auto e = std::make_unique<QMBPdf>();
        e->Initialize(&in);
        return e;
    }

    QString formsFolder() const { return DataPath + QStringLiteral("/Formulare"); }

    /// Writes a test form as a plain PDF below the test folder.
    QString writePdf(TestForms::Kind kind, const QString& name = QStringLiteral("form.pdf")) const
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        // Uses EXPECT and not ASSERT, so the path is still returned and the test goes on to fail
        // at its own check.
        EXPECT_TRUE(TestForms::write(kind, p));
        return p;
    }

    /// A header as the download unpacker writes it (positive version, no save data).
    static FormFileHeader downloadedHeader(qint32 formId = 4711, qint64 price = 25000)
    {
        // Gives every field a distinct value, so round trips can compare whole headers. Tests that
        // pass no values get form id 4711 and price 25000.
        FormFileHeader h;
        h.FormId = formId;
        h.PublisherId = 12;
        h.FormName = QStringLiteral("Antrag auf Änderung");
        h.Version = 3;
        h.FormText = QStringLiteral("Zweiter Text");
        h.ChangeNotes = QStringLiteral("Änderungen: keine");
        h.Price = price;
        h.ChangedDate = BinaryRecord::toOleDate(QDate(2005, 3, 10));
        h.MaxCount = 9;
        h.ReservedText = QStringLiteral("rt");
        h.InfoPage = QStringLiteral("https://example.invalid/info");
        h.ArticleInfo = QStringLiteral("Artikel");
        h.Extra.ExtraText2 = QStringLiteral("x2");
        h.Extra.ExtraValue1 = 1;
        return h;
    }

    // Serialises the header, and the save info when one is given, back to back into memory with
    // the program's record writer. A write error fails the check through w.ok(), but the bytes
    // written so far are still returned.
    static QByteArray recordBytes(const FormFileHeader& h, const FormFileSaveInfo* info = nullptr)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        BinaryRecord::Writer w(buffer);
        FormFileRecords::write(w, h);
        if (info)
            FormFileRecords::write(w, *info);
        EXPECT_TRUE(w.ok());
        return buffer.data();
    }

    /// Writes an own form file in the standard layout: the plain header block,
    /// then the encrypted inner container of header block and PDF.
    QString writeFormFile(const QString& name, const FormFileHeader& header, TestForms::Kind kind = TestForms::OnePage,
                          const FormFileSaveInfo* info = nullptr) const
    {
        // Both the outer file and the inner container are built with CombineFiles, so the header
        // block appears twice: once in plain, readable without the key, and once inside the
        // encrypted part.
        const QString block = writeFile(QStringLiteral("work/block"), recordBytes(header, info));
        const QString pdf = writeFile(QStringLiteral("work/pdf"), TestForms::bytes(kind));
        const QString inner = path(QStringLiteral("work/inner"));
        const QString encrypted = path(QStringLiteral("work/encrypted"));
        FVF().CombineFiles(block, pdf, inner);
        EXPECT_EQ(FVF().Encrypt(inner, encrypted, kTestFileKey), 0);
        // Relative names go below the test folder; absolute ones, such as a path into
        // formsFolder(), are used as given.
        const QString target = QFileInfo(name).isAbsolute() ? name : path(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        FVF().CombineFiles(block, encrypted, target);
        return target;
    }

    /// Part `n` (1 or 2) of a combined file's bytes; empty when malformed.
    static QByteArray part(const QByteArray& combined, int n)
    {
        // Each part is a little-endian qint32 length followed by that many bytes. Example: 03 00
        // 00 00 'a' 'b' 'c' 02 00 00 00 'd' 'e' gives part 1 = "abc", read from offset 4; at then
        // moves to 7, and part 2 = "de".
        qint64 at = 0;
        for (int i = 1; i <= 2; ++i) {
            // Fewer than four bytes left for a length means the data ends early.
            if (at + 4 > combined.size())
                return {};
            const qint32 length = qFromLittleEndian<qint32>(combined.constData() + at);
            // A negative length, or one that runs past the end, marks the data as malformed, so no
            // part is ever taken from truncated bytes.
            if (length < 0 || at + 4 + length > combined.size())
                return {};
            if (i == n)
                return combined.mid(at + 4, length);
            at += 4 + length;
        }
        // An n outside 1 and 2 falls through to an empty result.
        return {};
    }

    /// The decrypted second part of an own form file (the inner container).
    QByteArray innerContainer(const QString& formFile) const
    {
        // Decrypt works on files, so part 2 is written out first; a non-zero result from Decrypt
        // gives an empty array.
        const QString enc = writeFile(QStringLiteral("work/enc2"), part(readFile(formFile), 2));
        const QString plain = path(QStringLiteral("work/plain2"));
        if (FVF().Decrypt(enc, plain, kTestFileKey) != 0)
            return {};
        return readFile(plain);
    }

    // The widget the engine was initialised on; TearDown resets the engine before it.
    std::unique_ptr<QWidget> container;
    std::unique_ptr<QMBPdf> engine;
    EngineEvents events;
};

} // namespace fvtest
