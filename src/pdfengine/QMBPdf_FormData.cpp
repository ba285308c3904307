// Form-data files and templates: the values of the open form's fields into a
// file, and back.
#include "pdfengine/QMBPdf.h"

#include "datastore/CipherKeys.h"
#include "datastore/FormDataFile.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "pdfengine/BridgeAccess.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/AtomicFile.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "startup/MainWindowRoles.h"
#include "viewer/JsBridge.h"
#include "viewer/JsField.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QLabel>

#include <memory>

using BridgeAccess::bridge;
using BridgeAccess::field;
using namespace BridgeAccess; // the bridge's names

namespace {

// Starts the header line of every template built by DocTemplateSave; ID_Form, the version and
// ID_Verlag follow, separated by '|'.
const QString kTemplateMagic = QStringLiteral("Template001|");

// The progress window with the main window disabled and busy around it; the
// fields read or written are the shown form's, so the window holds still.
class ProgressWindow {
public:
    // The pointer is changed whether or not a window is shown; the main window is disabled and the
    // progress window created only when show is set. The maximum is clamped to at least 0, so a
    // count of 0 gives a bar from 0 to 0.
    ProgressWindow(bool show, const QString& text, qint32 maximum)
    {
        MainWindow::frame().MousePointer(11);
        if (!show)
            return;
        MainWindow::frame().Enabled(false);
        m_window = std::make_unique<frmTemplateRunning>();
        m_window->lblInfo->setText(text);
        m_window->pgBar->setMinimum(0);
        m_window->pgBar->setMaximum(qMax(0, maximum));
        m_window->pgBar->setValue(0);
        m_window->showOnTop();
    }

    // Undoes the constructor in reverse: the main window is re-enabled and pending events run
    // before the progress window closes. The pointer is reset to 0 whether or not a window was
    // shown.
    ~ProgressWindow()
    {
        if (m_window) {
            MainWindow::frame().Enabled(true);
            m_run.letEventsRun();
            m_window->close();
        }
        MainWindow::frame().MousePointer(0);
    }

    void set(qint32 value)
    {
        // Values are clamped to the bar's range, so callers may pass -1 or an index past the
        // maximum.
        if (m_window)
            m_window->pgBar->setValue(qBound(m_window->pgBar->minimum(), value, m_window->pgBar->maximum()));
    }

    bool shown() const { return m_window != nullptr; }
    const platform::RunGuard& run() const { return m_run; }

private:
    // Declared before m_window, so it is constructed first and destroyed after the window.
    const platform::RunGuard m_run;
    std::unique_ptr<frmTemplateRunning> m_window;
};

QByteArray readWhole(const QString& path)
{
    QFile file;
    // An open failure gives an empty array, the same result as an empty file.
    if (!platform::SafeFile::open(file, path, QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

qint32 QMBPdf::DocWriteFieldsToFile(const QString& FileName, bool ShowBar, const QString& ShowBarText)
{
    // Returns 0 on every failure and when there are no fields, so callers treat 0 as nothing
    // written.
    if (appIsReader() || !AcroJSO)
        return 0;
    const qint32 count = BridgeAccess::quietly<qint32>([&] { return bridge(AcroJSO).get(kNumFields).toInt(); });
    if (count <= 0)
        return 0;

    Q_EMIT AcroWriteDataStart(FileName);
    bool written = false;
    {
        // The bar runs over indices: with 12 fields its maximum is 11, it is updated at i = 0, 5
        // and 10, and it is set to 11 after the loop.
        ProgressWindow progress(ShowBar, ShowBarText.isEmpty() ? QStringLiteral("Vorlagendatei wird erzeugt ...") : ShowBarText,
                                count - 1);
        platform::EventPump pump(progress.run());
        QList<FormDataFile::Record> records;
        records.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            const QString name = BridgeAccess::quietly<QString>(
                [&] { return bridge(AcroJSO).call(kNthFieldName, {i}).toString(); });
            // Fields whose names begin with '_' are not saved, yet they still count in the
            // returned total.
            if (name.startsWith(QLatin1Char('_'))) {
                pump.letEventsRunIfDue();
                continue;
            }
            try {
                const viewer::JsFieldPtr f = field(AcroJSO, name);
                FormDataFile::Record r;
                r.name = name;
                try {
                    // valueAsString is preferred; if reading it throws, the raw value is read as
                    // text instead.
                    r.value = f->get(kValueAsString).toString();
                } catch (const std::exception&) {
                    r.value = f->get(kValue).toString();
                }
                r.display = QString::number(f->get(kDisplay).toInt());
                r.fillColor = f->get(kFillColor);
                records.append(r);
            } catch (const std::exception& e) {
                // A field that cannot be read whole is left out of the file.
                platform::logCaught(e, Q_FUNC_INFO);
            }
            if (i % 5 == 0) {
                progress.set(i);
                Q_EMIT AcroWriteDataCount(i, count);
            }
            pump.letEventsRunIfDue();
        }

        // The plain records go to a temporary work file, and only the encrypted copy is written
        // under FileName. written is true only if the work path exists, the write succeeds and
        // EncryptFile returns 0.
        const ScopedTempFile work;
        try {
            const QByteArray plain = FormDataFile::build(records);
            written = !work.path().isEmpty() && platform::AtomicFile::writeAll(work.path(), plain, platform::AtomicFile::Sync::No)
                      && modCryptoSys::EncryptFile(work.path(), FileName, CipherKeys::FileKey()) == 0;
        } catch (const std::exception&) {
            written = false;
        }
        progress.set(count - 1);
    }
    if (!written)
        return 0;
    Q_EMIT AcroWriteDataCount(count - 1, count);
    Q_EMIT AcroWriteDataFinished(FileName, count);
    // The returned number is the form's field count, including skipped and unreadable fields, not
    // the number of records written.
    return count;
}

bool QMBPdf::DocReadFieldsFromFile(const QString& FileName, bool ShowBar, const QString& ShowBarText)
{
    if (appIsReader())
        return false;

    // The whole file is read and checked before anything is applied: a
    // damaged file must not leave the form half overwritten.
    QByteArray plain;
    {
        const ScopedTempFile work;
        // A decrypt failure still emits the start, count and finished signals, with -1 as the
        // count, so listeners see a complete sequence.
        if (work.path().isEmpty() || modCryptoSys::DecryptToWorkFile(FileName, work.path(), CipherKeys::FileKey()) != 0) {
            Q_EMIT AcroReadDataStart(FileName, 0);
            Q_EMIT AcroReadDataCount(-1, 0);
            Q_EMIT AcroReadDataFinished(FileName, 0, 0);
            return false;
        }
        plain = readWhole(work.path());
    }
    const std::optional<FormDataFile::Content> content = FormDataFile::parse(plain);
    // When parsing fails, the count the file announces is used for the signals, clamped to at
    // least 0; when parsing succeeds, it is the number of parsed records.
    const qint32 announced = content ? qint32(content->records.size()) : qMax(0, FormDataFile::announcedCount(plain));
    // A valid file with no records succeeds without any signal or progress window.
    if (content && announced == 0)
        return true;

    Q_EMIT AcroReadDataStart(FileName, announced);
    if (!content) {
        Q_EMIT AcroReadDataCount(-1, announced);
        Q_EMIT AcroReadDataFinished(FileName, 0, announced);
        return false;
    }

    qint32 applied = 0;
    qint32 last = -1;
    {
        ProgressWindow progress(ShowBar, ShowBarText.isEmpty() ? QStringLiteral("Vorlage wird geladen ...") : ShowBarText,
                                announced - 1);
        platform::EventPump pump(progress.run());
        for (qint32 i = 0; i < announced; ++i) {
            const FormDataFile::Record& r = content->records.at(i);
            try {
                const viewer::JsFieldPtr f = field(AcroJSO, r.name);
                // The value is written before the display is checked, so a record with a
                // non-numeric display keeps its new value but does not count as applied.
                f->set(kValue, r.value);
                bool numeric = false;
                const qint32 display = r.display.trimmed().toInt(&numeric);
                if (!numeric)
                    throw platform::RuntimeError(platform::Err::TypeMismatch, QStringLiteral("Typen unverträglich"));
                f->set(kDisplay, display);
                // The fill colour is restored only when the file says it carries fill colours and
                // this record's entry is an array.
                if (content->hasFillColors && FormDataFile::isArray(r.fillColor))
                    f->set(kFillColor, FormDataFile::elementsOf(r.fillColor));
                ++applied;
            } catch (const std::exception& e) {
                // Records that do not fit this form (an unknown name, a read-only
                // property) are skipped; the applied count shows the difference.
                platform::logCaught(e, Q_FUNC_INFO);
            }
            last = i;
            if (i % 5 == 0) {
                Q_EMIT AcroReadDataCount(i, announced);
                progress.set(i);
            }
            pump.letEventsRunIfDue();
        }
        progress.set(last);
    }
    Q_EMIT AcroReadDataCount(last, announced);
    // Listeners get both counts: 40 announced records of which 37 fit the form are reported as 37
    // of 40.
    Q_EMIT AcroReadDataFinished(FileName, applied, announced);
    return true;
}

bool QMBPdf::DocTemplateSave(const QString& TemplateFilename, const QString& HeaderFilename, qint32 ID_Form,
                             qint32 VersionNumber, qint32 ID_Verlag, const QString& OverwriteQuestion, bool ShowBar,
                             const QString& UseFormDataFile)
{
    if (appIsReader() || TemplateFilename.isEmpty())
        return false;
    // The overwrite question is asked only when no data file is given and the template already
    // exists; any answer other than Yes stops before anything is written.
    if (UseFormDataFile.isEmpty() && QFileInfo::exists(TemplateFilename)) {
        const QString question = OverwriteQuestion.isEmpty()
                                     ? QStringLiteral("Es ist bereits eine Fomularvorlage unter diesem Namen vorhanden. "
                                                      "Möchten Sie diese überschreiben?")
                                     : OverwriteQuestion;
        if (platform::MsgBox(question, platform::vbYesNo | platform::vbQuestion, QStringLiteral("Daten überschreiben"))
            != platform::vbYes)
            return false;
    }

    std::unique_ptr<ScopedTempFile> ownData;
    QString dataFile = UseFormDataFile;
    // Without a given data file, the fields are written to a temporary file held by ownData for
    // the rest of the call.
    if (dataFile.isEmpty()) {
        ownData = std::make_unique<ScopedTempFile>();
        dataFile = ownData->path();
    }
    // DocWriteFieldsToFile returns the field count, so 0 means nothing was written, and the data
    // file is then removed.
    if (DocWriteFieldsToFile(dataFile, ShowBar) == 0) {
        QFile::remove(dataFile);
        return false;
    }

    // The template is built aside and takes its name only when both parts are
    // in it: an old template stays whole until the new one is complete.
    const QString header = kTemplateMagic + QString::number(ID_Form) + QLatin1Char('|')
                           + QString::number(qAbs(VersionNumber)) + QLatin1Char('|') + QString::number(ID_Verlag);
    // For ID_Form 7, VersionNumber -3 and ID_Verlag 42 the header is "Template001|7|3|42"; the
    // version is taken as its absolute value.
    ScopedTempFile built;
    // The new temporary file is removed so that the first FilesCombineSerial call starts the
    // template from nothing.
    QFile::remove(built.path());
    // The header file goes in first with the header line, then the data file, matching the part
    // numbers 1 and 2 that the extract methods read.
    const bool ok = !built.path().isEmpty() && FVF().FilesCombineSerial(HeaderFilename, built.path(), header) == 0
                    && FVF().FilesCombineSerial(dataFile, built.path(), QString()) == 0
                    && platform::AtomicFile::copyFile(built.path(), TemplateFilename);
    if (!ok && !UseFormDataFile.isEmpty())
        QFile::remove(dataFile);
    return ok;
}

void QMBPdf::DocTemplateReadHeader(const QString& TemplateFilename, const QString& TemplateHeaderFilename)
{
    if (appIsReader())
        return;
    // Part 1 of the template is the header part, which DocTemplateSave writes first.
    FVF().FileExtractSerial(TemplateFilename, 1, TemplateHeaderFilename);
}

bool QMBPdf::DocTemplateInsertData(const QString& TemplateFilename, bool ShowBar)
{
    if (appIsReader())
        return false;
    const ScopedTempFile data;
    // Part 2 holds the encrypted field data, which DocReadFieldsFromFile decrypts and applies; a
    // failed extract returns false without touching the form.
    if (data.path().isEmpty() || FVF().FileExtractSerial(TemplateFilename, 2, data.path()) != 0)
        return false;
    return DocReadFieldsFromFile(data.path(), ShowBar);
}
