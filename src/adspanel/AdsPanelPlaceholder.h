#pragma once

#include "adspanel/AdsPanelControl.h"

/// A stand-in for the ads panel that shows nothing, loads nothing and raises
/// no event: it keeps what it is given so that a host's tests can read it.
class AdsPanelPlaceholder final : public AdsPanelControl {
    Q_OBJECT

public:
    explicit AdsPanelPlaceholder(QWidget* parent = nullptr) : AdsPanelControl(parent) {}

    qint32 ShowAdPacks(const QString&, const QString& WorkDir, qint32 Id, qint16 Border = 0, QWidget* = nullptr,
                       QWidget* = nullptr, const QString& PLZ = QString(), const QString& = QString()) override
    {
        workDir = WorkDir;
        issuerId = Id;
        border = Border;
        plz = PLZ;
        ++showAdPacksCalls;
        return 0;
    }
    void Initialize(const QString&, const QString& WorkDir, qint16 Border = 0, QWidget* = nullptr,
                    QWidget* = nullptr) override
    {
        workDir = WorkDir;
        border = Border;
    }
    bool FetchPublics(const QString& DestinationPath, const QString& DefinitionFile, const QString& RemotePath = QString(),
                      const QString& PLZ = QString(), bool = false) override
    {
        fetchDestination = DestinationPath;
        fetchDefinitionFile = DefinitionFile;
        fetchRemotePath = RemotePath;
        plz = PLZ;
        ++fetchPublicsCalls;
        return true;
    }
    bool FetchAdPack(const QString&, const QString&, bool = false) override { return false; }
    void Halt() override { ++haltCalls; }
    void ShowSingleFile(const QString&, const QString& = QString(), const QString& = QString(), qint16 = 0,
                        const QString& = QString(), qint32 = ButtonFace, const QString& = QString(), qint32 = 140,
                        qint32 = 100) override
    {
    }
    void ShowSingleAd(const QString&) override {}
    bool AdPacksLoaded() const override { return false; }
    qint32 ActiveAdsCount() const override { return 0; }

    qint32 BackColor() const override { return backColor; }
    void BackColor(qint32 value) override { backColor = value; }
    qint32 ActiveBackColor() const override { return backColor; }
    qint16 Border() const override { return border; }
    void Border(qint16 value) override { border = value; }
    qint32 Width() const override { return widthTwips; }
    void Width(qint32 value) override { widthTwips = value; }
    qint32 Heigt() const override { return heightTwips; }
    void Height(qint32 value) override { heightTwips = value; }
    qint32 WidthPixel() const override { return widthPixel; }
    void WidthPixel(qint32 value) override { widthPixel = value; }
    qint32 HeightPixel() const override { return heightPixel; }
    void HeightPixel(qint32 value) override { heightPixel = value; }

    QString workDir;
    qint32 issuerId = 0;
    qint16 border = 0;
    QString plz;
    QString fetchDestination;
    QString fetchDefinitionFile;
    QString fetchRemotePath;
    int showAdPacksCalls = 0;
    int fetchPublicsCalls = 0;
    int haltCalls = 0;
    qint32 backColor = ButtonFace;
    qint32 widthTwips = 0;
    qint32 heightTwips = 0;
    qint32 widthPixel = 0;
    qint32 heightPixel = 0;
};
