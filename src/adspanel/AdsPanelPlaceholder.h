/*
 * Declares a panel that overrides the ads-panel calls and stores their arguments in public fields,
 * which stay readable from outside. A newly built instance holds zero numbers, empty texts and a
 * null colour object.
 */
#pragma once

#include "adspanel/AdsPanelControl.h"

/// Stands in for the ads panel: keeps what it is given and shows nothing.
class AdsPanelPlaceholder final : public AdsPanelControl {
    Q_OBJECT

public:
    explicit AdsPanelPlaceholder(QWidget* parent = nullptr) : AdsPanelControl(parent) {}

    qint32 ShowAdPacks(const QString& Init, const QString& WorkDir, qint32& Id, qint32 Border,
                       QWidget* ObjectBackColor, QWidget* ObjectSetFocus, QString* PLZ,
                       const QString& Branche) override;
    bool FetchPublics(const QString& DestinationFolder, const QString& DefinitionFile, const QString& RemotePath,
                      const QString& PLZ, bool Events) override;
    void HeightPixel(qint32 value) override;
    void WidthPixel(qint32 value) override;

    QString init;
    QString workDir;
    qint32 id = 0;
    qint32 border = 0;
    QWidget* backColorObject = nullptr;
    QString plz;
    // Goes up by one on every ShowAdPacks call; zero means it was never called.
    qint32 showCalls = 0;
    qint32 heightPixel = 0;
    qint32 widthPixel = 0;
};
