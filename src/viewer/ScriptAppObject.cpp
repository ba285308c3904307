#include "viewer/ScriptAppObject.h"

#include "viewer/FieldValue.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerApp.h"

#include "platform/Prompt.h"

#include <QJSEngine>

#include <optional>

namespace viewer {

namespace {

// Time a box needs at least to be left to its script.
constexpr std::chrono::milliseconds kAlertGrace {50};

// From this many boxes of a document on, the user may silence it.
constexpr int kBoxesBeforeSilencing = 2;

} // namespace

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

int ScriptAppObject::alert(const QJSValue& cMsg)
{
    return alert(cMsg, QJSValue(), QJSValue(), QJSValue());
}

int ScriptAppObject::alert(const QJSValue& cMsg, const QJSValue& nIcon)
{
    return alert(cMsg, nIcon, QJSValue(), QJSValue());
}

int ScriptAppObject::alert(const QJSValue& cMsg, const QJSValue& nIcon, const QJSValue& nType)
{
    return alert(cMsg, nIcon, nType, QJSValue());
}

int ScriptAppObject::alert(const QJSValue& cMsg, const QJSValue& nIcon, const QJSValue& nType, const QJSValue& cTitle)
{
    QJSValue message = cMsg, icon = nIcon, type = nType, title = cTitle;
    if (cMsg.isObject() && !cMsg.isString()) {
        message = cMsg.property(QStringLiteral("cMsg"));
        icon = cMsg.property(QStringLiteral("nIcon"));
        type = cMsg.property(QStringLiteral("nType"));
        title = cMsg.property(QStringLiteral("cTitle"));
    }
    const int iconNo = icon.isUndefined() || icon.isNull() ? 0 : icon.toInt();
    const int typeNo = type.isUndefined() || type.isNull() ? 0 : type.toInt();
    int style = platform::vbOKOnly;
    switch (typeNo) {
    case 1: style = platform::vbOKCancel; break;
    case 2: style = platform::vbYesNo; break;
    case 3: style = platform::vbYesNoCancel; break;
    default: break;
    }
    switch (iconNo) {
    case 1: style |= platform::vbExclamation; break;
    case 2: style |= platform::vbQuestion; break;
    case 3: style |= platform::vbInformation; break;
    default: style |= platform::vbCritical; break;
    }
    QString caption = title.isUndefined() || title.isNull() ? QString() : title.toString();
    if (caption.isEmpty())
        caption = iconNo == 0 ? QStringLiteral("Fehler") : QStringLiteral("Warnung");
    const QString text = message.isUndefined() || message.isNull() ? QString() : message.toString();
    // What the script had left it keeps while the user reads the box, no
    // more, so a loop of boxes answered at once (a prompt without a user)
    // still ends.
    const auto left = m_host ? m_host->timeLeft() : std::nullopt;
    // A script that calls boxes in a loop ends here, with an exception thrown
    // from this call, before its time runs out: the engine's interrupt landing
    // in the glue between two boxes can bring the engine down.
    if (left && *left <= kAlertGrace) {
        m_host->ranOutOfTime();
        if (QJSEngine* engine = qjsEngine(this))
            engine->throwError(QJSValue::RangeError, QStringLiteral("Zeitlimit des Skripts überschritten"));
        return 1;
    }
    int answer = platform::defaultAnswer(style);
    // Boxes the form may not show are not waited for: the script's own time
    // keeps running, so a loop of them still ends with its time limit.
    if (!m_silenced && m_boxesThisRun < BoxesPerRun) {
        const int boxesThisRun = ++m_boxesThisRun;
        {
            std::optional<ScriptHost::UserReading> reading;
            if (m_host)
                reading.emplace(*m_host);
            if (m_boxesShown >= kBoxesBeforeSilencing) {
                bool ticked = false;
                answer = platform::MsgBoxWithCheckBox(
                    text, style, caption, QStringLiteral("Keine weiteren Meldungen dieses Formulars anzeigen"), ticked);
                m_silenced = ticked;
            } else {
                answer = platform::MsgBox(text, style, caption);
            }
        }
        ++m_boxesShown;
        // Runs behind the box counted boxes of their own.
        m_boxesThisRun = boxesThisRun;
    }
    switch (answer) {
    case platform::vbCancel: return 2;
    case platform::vbNo: return 3;
    case platform::vbYes: return 4;
    default: return 1;
    }
}

} // namespace viewer
