/*
 * Records the arguments of each ads-panel call on its fields and counts the ShowAdPacks calls, so
 * the values can be read back afterwards. FetchPublics refuses every request, and nothing is
 * drawn.
 */
#include "adspanel/AdsPanelPlaceholder.h"

qint32 AdsPanelPlaceholder::ShowAdPacks(const QString& Init, const QString& WorkDir, qint32& Id, qint32 Border,
                                        QWidget* ObjectBackColor, QWidget* ObjectSetFocus, QString* PLZ,
                                        const QString& Branche)
{
    Q_UNUSED(ObjectSetFocus);
    Q_UNUSED(Branche);
    init = Init;
    workDir = WorkDir;
    id = Id;
    border = Border;
    backColorObject = ObjectBackColor;
    // A null PLZ leaves plz empty instead of keeping the value from an earlier call.
    plz = PLZ ? *PLZ : QString();
    ++showCalls;
    return 0;
}

bool AdsPanelPlaceholder::FetchPublics(const QString& DestinationFolder, const QString& DefinitionFile,
                                       const QString& RemotePath, const QString& PLZ, bool Events)
{
    Q_UNUSED(DestinationFolder);
    Q_UNUSED(DefinitionFile);
    Q_UNUSED(RemotePath);
    Q_UNUSED(PLZ);
    Q_UNUSED(Events);
    return false;
}

void AdsPanelPlaceholder::HeightPixel(qint32 value)
{
    heightPixel = value;
    // Besides recording the value, fixes the widget's height so any layout gives it exactly that
    // many pixels.
    setFixedHeight(value);
}

void AdsPanelPlaceholder::WidthPixel(qint32 value)
{
    widthPixel = value;
    setFixedWidth(value);
}
