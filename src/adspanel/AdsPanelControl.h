#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

/// What the main window uses of the ads panel control, and the rest of the
/// control's members as typed functions (a get/put pair is one overloaded
/// name); its six events are signals. The host never talks to the control by
/// number.
///
/// The panel shows the ads of the packs in its work folder one after another
/// and opens an ad's address when it is clicked. It downloads its packs
/// itself (FetchPublics, FetchAdPack). Sizes of the panel are in twips,
/// sizes of its content in pixels; colours are OLE values (0x00BBGGRR, or
/// 0x800000nn for system colour nn).
class AdsPanelControl : public QWidget {
    Q_OBJECT

public:
    /// The system's button-face colour, the colour of every blank panel.
    static constexpr qint32 ButtonFace = static_cast<qint32>(0x8000000F);

    explicit AdsPanelControl(QWidget* parent = nullptr) : QWidget(parent) {}
    ~AdsPanelControl() override = default;

    // --- starting and stopping ----------------------------------------------
    /// Initialises the panel on the first call, reloads the packs of WorkDir
    /// and starts the rotation when it found ads. Init is not used (the panel
    /// holds its own key). ObjectBackColor follows the panel's colour from
    /// then on; ObjectSetFocus gets the focus once. Always 0.
    virtual qint32 ShowAdPacks(const QString& Init, const QString& WorkDir, qint32 Id, qint16 Border = 0,
                               QWidget* ObjectBackColor = nullptr, QWidget* ObjectSetFocus = nullptr,
                               const QString& PLZ = QString(), const QString& Branche = QString()) = 0;
    virtual void Initialize(const QString& Init, const QString& WorkDir, qint16 Border = 0,
                            QWidget* ObjectBackColor = nullptr, QWidget* ObjectSetFocus = nullptr) = 0;
    /// Downloads the definition file and the packs it names for PLZ into
    /// DestinationPath (the work folder), then reloads. True when there was
    /// nothing to fetch or drop (also when the definition file did not come),
    /// and False at once while a download runs.
    virtual bool FetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                              const QString& RemotePath = QString(), const QString& PLZ = QString(),
                              bool Events = false) = 0;
    /// FetchPublics without the wait: it returns at once, the downloads run
    /// while the user goes on, and FetchEnded tells their end. Nothing while
    /// a fetch runs. This default waits in FetchPublics.
    virtual void StartFetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                                   const QString& RemotePath = QString(), const QString& PLZ = QString())
    {
        FetchPublics(DestinationPath, DefinitionFile, RemotePath, PLZ);
        Q_EMIT FetchEnded();
    }
    /// True while a fetch runs.
    virtual bool Fetching() const { return false; }
    /// Gives up the running fetch: its download leaves nothing behind and
    /// the panel keeps the ads it has. Nothing when none runs.
    virtual void CancelFetch() {}
    /// Downloads one pack and reloads; True when the reload found ads.
    virtual bool FetchAdPack(const QString& Source, const QString& destination, bool Events = false) = 0;
    /// Stops the rotation and blanks the panel; the work folder stays.
    virtual void Halt() = 0;
    /// Shows one file (or, with TypeOfFIle "0", one text) as the only ad.
    virtual void ShowSingleFile(const QString& Init, const QString& datei = QString(), const QString& Url = QString(),
                                qint16 Border = 0, const QString& TypeOfFIle = QString(),
                                qint32 BackColor = ButtonFace, const QString& Bezeichnung = QString(),
                                qint32 Hoch = 140, qint32 Breit = 100) = 0;
    /// Does nothing.
    virtual void ShowSingleAd(const QString& datei) = 0;
    /// Always False.
    virtual bool AdPacksLoaded() const = 0;
    /// Ads found by the reload of the last ShowAdPacks.
    virtual qint32 ActiveAdsCount() const = 0;

    // --- colour, border and size ---------------------------------------------
    virtual qint32 BackColor() const = 0;
    virtual void BackColor(qint32 value) = 0;
    virtual qint32 ActiveBackColor() const = 0;
    /// 0 none, 1 flat line, 2 sunken; other values are ignored.
    virtual qint16 Border() const = 0;
    virtual void Border(qint16 value) = 0;
    /// The panel's width in twips.
    virtual qint32 Width() const = 0;
    virtual void Width(qint32 value) = 0;
    /// The panel's height in twips (read; spelled so in the interface).
    virtual qint32 Heigt() const = 0;
    /// Sets the panel's height in twips.
    virtual void Height(qint32 value) = 0;
    virtual qint32 WidthPixel() const = 0;
    virtual void WidthPixel(qint32 value) = 0;
    virtual qint32 HeightPixel() const = 0;
    virtual void HeightPixel(qint32 value) = 0;

Q_SIGNALS:
    /// After each ad the rotation shows: its "ID_AD", "ID_Kunde" and name.
    void AdChanged(qint32 IdAd, qint32 IdHs, const QString& Name);
    void ReloadStarted();
    void ReloadFinished(qint32 AdsCount);
    void DownloadStarted();
    void DownloadFinished(bool success);
    /// A fetch's downloads ended and the panel shows what they brought.
    void FetchEnded();
    /// Once after each change of the panel's size, in twips (old sizes 0 at the
    /// first one); the host re-places its pane on it.
    void Resized(qint32 NewHeight, qint32& newWidth, qint32& OldHeight, qint32& OldWidth);
};

/// Creates the ads panel as a child of parent; `defaultPicture`, when given,
/// is what drawDefaultAdsPicture() gives, drawn ahead (else the panel draws it).
AdsPanelControl* createAdsPanel(QWidget* parent, const QImage& defaultPicture = QImage());

/// The picture the panel shows while it shows no ad, with its caption in the
/// application's font as it is now. Safe from any thread once the application
/// exists.
QImage drawDefaultAdsPicture();
