// A form file from arbitrary bytes through the step that makes a document
// safe before the renderer sees it: it ends and throws nothing. When it
// completed a sound file by appending to it, the result needs nothing more;
// a file qpdf had to repair is rewritten, and damage it cannot mend (a font
// object that does not parse) may be met again on the next opening.
#include "FuzzFiles.h"

#include "viewer/QpdfForms.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const viewer::QpdfForms::Prepared prepared = viewer::QpdfForms::prepare(input);
    if (prepared.bytes.size() > input.size() && prepared.bytes.startsWith(input))
        FUZZ_CHECK(viewer::QpdfForms::prepare(prepared.bytes).bytes.isEmpty());
    return 0;
}
