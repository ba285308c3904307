#pragma once

#include "platform/WiringFaults.h"

#include <QStringList>

namespace fvtest {

/// Records the names of the hooks and roles reported unwired for its
/// lifetime, instead of failing the test as the test main's handler does,
/// and puts that handler back afterwards.
class WiringFaultRecorder {
public:
    WiringFaultRecorder()
        : m_before(platform::WiringFaults::setHandler(&WiringFaultRecorder::record))
    {
        names().clear();
    }
    ~WiringFaultRecorder() { platform::WiringFaults::setHandler(m_before); }
    WiringFaultRecorder(const WiringFaultRecorder&) = delete;
    WiringFaultRecorder& operator=(const WiringFaultRecorder&) = delete;

    /// The names reported so far, in order.
    static QStringList& names()
    {
        static QStringList reported;
        return reported;
    }

private:
    static void record(const char* name) { names().append(QString::fromLatin1(name)); }
    platform::WiringFaults::Handler m_before;
};

} // namespace fvtest
