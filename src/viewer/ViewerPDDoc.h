#pragma once

#include <QString>

#include <memory>

namespace viewer {

class JsBridge;
class ViewerDocument;
class ViewerPage;

/// The PDF document of a document window (`ViewerAVDoc::GetPDDoc`). Calls
/// after the document was closed give 0 and empty results.
class ViewerPDDoc {
public:
    explicit ViewerPDDoc(std::weak_ptr<ViewerDocument> document);

    int GetNumPages() const;
    /// A document information entry by key ("Title", "Author", "CreationDate",
    /// ...); dates as stored ("D:20050312143000+01'00'"); empty when missing.
    QString GetInfo(const QString& key) const;
    /// The document's file name without its folder.
    QString GetFileName() const;
    /// The change flags, see DocFlags.
    int GetFlags() const;
    /// Clears the flag bits of `mask` (see DocFlags for how NeedsSave and
    /// Modified go together). -1.
    int ClearFlags(int mask);
    /// Marks the document as changed, as an edit of a field would. -1, or 0
    /// after close.
    int MarkModified();
    /// Writes the whole document with its field values to `path` (never onto
    /// the open file directly: a temporary file replaces the target when
    /// complete). Flag 2 (save a copy) leaves the document with its file and
    /// its change flags; without it the document belongs to `path` afterwards,
    /// with its change flags cleared. Other flags are accepted; every save is
    /// a full save. -1, or 0 when writing failed, in reader mode, or for an
    /// empty path; `*writeError` (when given) then gets the write's run-time
    /// error number, 0 when nothing was written.
    int Save(int flags, const QString& path, int* writeError = nullptr);
    /// A page by number from 0; null out of range.
    std::shared_ptr<ViewerPage> AcquirePage(int page) const;
    /// The JavaScript bridge; null in reader mode and after close.
    std::shared_ptr<JsBridge> GetJSObject() const;

private:
    std::weak_ptr<ViewerDocument> m_document;
};

} // namespace viewer
