/*
 * Gives an automation client's document object its calls by locking a weak pointer to the viewer's
 * open document on each call. Once the document is closed, every call returns 0, an empty text or
 * null instead of acting, and successful actions return -1.
 */
#include "viewer/ViewerPDDoc.h"

#include "viewer/JsBridge.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPage.h"

namespace viewer {

namespace {
// Bit of Save's flags that writes a copy, leaving the document's path and change flags untouched.
constexpr int kSaveCopy = 0x2;
}

ViewerPDDoc::ViewerPDDoc(std::weak_ptr<ViewerDocument> document)
    : m_document(std::move(document))
{
}

int ViewerPDDoc::GetNumPages() const
{
    auto doc = m_document.lock();
    return doc ? doc->pageCount() : 0;
}

QString ViewerPDDoc::GetInfo(const QString& key) const
{
    auto doc = m_document.lock();
    return doc ? doc->info(key) : QString();
}

QString ViewerPDDoc::GetFileName() const
{
    auto doc = m_document.lock();
    return doc ? doc->fileName() : QString();
}

int ViewerPDDoc::GetFlags() const
{
    auto doc = m_document.lock();
    return doc ? doc->flags() : 0;
}

int ViewerPDDoc::ClearFlags(int mask)
{
    auto doc = m_document.lock();
    if (!doc)
        return 0;
    doc->clearFlags(mask);
    return -1;
}

int ViewerPDDoc::MarkModified()
{
    auto doc = m_document.lock();
    if (!doc)
        return 0;
    doc->markModified();
    return -1;
}

int ViewerPDDoc::Save(int flags, const QString& path, int* writeError)
{
    // Zeroed first so that a save refused below reports no write error.
    if (writeError)
        *writeError = 0;
    auto doc = m_document.lock();
    // A blank path or a reader identity refuses the save.
    if (!doc || path.trimmed().isEmpty() || ViewerApp::identity().reader)
        return 0;
    return doc->save(path, flags & kSaveCopy, writeError) ? -1 : 0;
}

std::shared_ptr<ViewerPage> ViewerPDDoc::AcquirePage(int page) const
{
    auto doc = m_document.lock();
    if (!doc || page < 0 || page >= doc->pageCount())
        return nullptr;
    return std::make_shared<ViewerPage>(m_document, page);
}

std::shared_ptr<JsBridge> ViewerPDDoc::GetJSObject() const
{
    auto doc = m_document.lock();
    if (!doc || ViewerApp::identity().reader)
        return nullptr;
    // Starts the scripts before the bridge exists, so its calls find them running.
    doc->scripts();
    return std::make_shared<JsBridge>(m_document);
}

} // namespace viewer
