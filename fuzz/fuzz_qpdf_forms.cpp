// A form file from arbitrary bytes through the step that makes a document
// safe before the renderer sees it: it ends, throws nothing, and whatever it
// hands back is a document it has nothing left to do on.
#include "FuzzFiles.h"

#include "viewer/QpdfForms.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const viewer::QpdfForms::Prepared prepared = viewer::QpdfForms::prepare(input);
    if (!prepared.bytes.isEmpty())
        FUZZ_CHECK(viewer::QpdfForms::prepare(prepared.bytes).bytes.isEmpty());
    return 0;
}
