// Combined files from arbitrary bytes: the first parts are extracted; each
// either comes out as bytes of the input or gives -1 and writes nothing.
#include "FuzzFiles.h"

#include "datastore/ContainerIO.h"
#include "platform/RuntimeError.h"

#include <QFileInfo>

#include <cstddef>
#include <cstdint>

using namespace fuzzfiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString file = path("combined");
    const QString out = path("out");
    write(file, input);
    QFile in(file);
    FUZZ_CHECK(in.open(QIODevice::ReadOnly));

    for (qint32 number = 0; number <= 4; ++number) {
        QFile::remove(out);
        int r = 0;
        try {
            r = ContainerIO::extractCombined(in, out, number, {});
        } catch (const platform::RuntimeError&) {
            FUZZ_CHECK(false); // a scratch file never fails to read or write
        }
        FUZZ_CHECK(r == 0 || r == -1);
        if (r == 0) {
            const QByteArray part = read(out);
            FUZZ_CHECK(!part.isEmpty());
            FUZZ_CHECK(input.contains(part));
            FUZZ_CHECK(number >= 1);
        } else {
            FUZZ_CHECK(!QFileInfo::exists(out));
        }
    }
    return 0;
}
