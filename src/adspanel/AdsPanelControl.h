#pragma once

#include <QString>
#include <QWidget>

/// What the main window and the request layer use of the ads panel: its
/// members as typed functions, its event as a signal.
class AdsPanelControl : public QWidget {
    Q_OBJECT

public:
    explicit AdsPanelControl(QWidget* parent = nullptr) : QWidget(parent) {}
    ~AdsPanelControl() override = default;

    /// Initialises the panel if needed, reloads the ad packs of `WorkDir` and
    /// starts the rotation. `ObjectBackColor` is the widget whose colours the
    /// panel follows, `ObjectSetFocus` the one that gets the focus.
    virtual qint32 ShowAdPacks(const QString& Init, const QString& WorkDir, qint32& Id, qint32 Border = 0,
                               QWidget* ObjectBackColor = nullptr, QWidget* ObjectSetFocus = nullptr,
                               QString* PLZ = nullptr, const QString& Branche = QString()) = 0;
    /// Downloads the ad definition file and its packs into `DestinationFolder`.
    virtual bool FetchPublics(const QString& DestinationFolder, const QString& DefinitionFile,
                              const QString& RemotePath = QString(), const QString& PLZ = QString(),
                              bool Events = false) = 0;
    virtual void HeightPixel(qint32 value) = 0;
    virtual void WidthPixel(qint32 value) = 0;

Q_SIGNALS:
    void Resized(qint32 NewHeight, qint32 NewWidth, qint32 OldHeight, qint32 OldWidth);
};

/// Creates the ads panel as a child of `parent` (owned by it).
AdsPanelControl* createAdsPanel(QWidget* parent);
