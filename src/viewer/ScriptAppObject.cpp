#include "viewer/ScriptAppObject.h"

#include "viewer/FieldValue.h"
#include "viewer/ViewerApp.h"

namespace viewer {

double ScriptAppObject::viewerVersion() const
{
    return FieldValue::leadingNumber(ViewerApp::identity().version);
}

QString ScriptAppObject::viewerType() const
{
    return ViewerApp::identity().reader ? QStringLiteral("Reader") : QStringLiteral("Exchange-Pro");
}

QString ScriptAppObject::viewerVariation() const
{
    return ViewerApp::identity().reader ? QStringLiteral("Reader") : QStringLiteral("Full");
}

QString ScriptAppObject::language() const
{
    return ViewerApp::identity().language;
}

} // namespace viewer
