#pragma once

#include "adspanel/AdLoader.h"
#include "adspanel/AdsPanelControl.h"

#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class AviPlayer;
class QLabel;
class QMovie;
class QTextBrowser;

/// The ads panel: the control the main window hosts (see AdsPanelControl).
/// Besides the members of its interface it offers the steps the tests and the
/// demo drive directly: the rotation step, the reload and the display.
class QMBPublic final : public AdsPanelControl {
    Q_OBJECT

public:
    /// `defaultPicture`, when given, is the picture shown while no ad is (else drawn here).
    explicit QMBPublic(QWidget* parent = nullptr, const QImage& defaultPicture = QImage());
    ~QMBPublic() override;

    qint32 ShowAdPacks(const QString& Init, const QString& WorkDir, qint32 Id, qint16 Border = 0,
                       QWidget* ObjectBackColor = nullptr, QWidget* ObjectSetFocus = nullptr,
                       const QString& PLZ = QString(), const QString& Branche = QString()) override;
    void Initialize(const QString& Init, const QString& WorkDir, qint16 Border = 0, QWidget* ObjectBackColor = nullptr,
                    QWidget* ObjectSetFocus = nullptr) override;
    bool FetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                      const QString& RemotePath = QString(), const QString& PLZ = QString(),
                      bool Events = false) override;
    void StartFetchPublics(const QString& DestinationPath, const QString& DefinitionFile,
                           const QString& RemotePath = QString(), const QString& PLZ = QString()) override;
    bool Fetching() const override { return m_fetching; }
    void CancelFetch() override;
    bool FetchAdPack(const QString& Source, const QString& destination, bool Events = false) override;
    void Halt() override;
    void ShowSingleFile(const QString& Init, const QString& datei = QString(), const QString& Url = QString(),
                        qint16 Border = 0, const QString& TypeOfFIle = QString(), qint32 BackColor = ButtonFace,
                        const QString& Bezeichnung = QString(), qint32 Hoch = 140, qint32 Breit = 100) override;
    void ShowSingleAd(const QString& datei) override;
    bool AdPacksLoaded() const override;
    qint32 ActiveAdsCount() const override;

    qint32 BackColor() const override;
    void BackColor(qint32 value) override;
    qint32 ActiveBackColor() const override;
    qint16 Border() const override;
    void Border(qint16 value) override;
    qint32 Width() const override;
    void Width(qint32 value) override;
    qint32 Heigt() const override;
    void Height(qint32 value) override;
    qint32 WidthPixel() const override;
    void WidthPixel(qint32 value) override;
    qint32 HeightPixel() const override;
    void HeightPixel(qint32 value) override;

    // --- steps driven directly by tests and the demo --------------------------
    /// One step of the rotation; Restart starts afresh at a random position.
    void RotationStep(bool Restart);
    /// Lists and loads the packs of WorkDir; the number of ads.
    qint32 ReloadAdPacks(const QString& WorkDir);
    /// Shows AdList(Index) with the border style given.
    void ShowAd(qint16 BorderStyle, qint32 Index);
    /// Opens the address of AdList(Index) in the browser.
    void OpenAdURL(qint32 Index);
    void ShowDefaultPicture();
    void ShowBuiltInBanner();
    void ClearDisplay(qint32 BackColor);
    /// Appends Record as a new part of the container Destination (a new
    /// container with Header when it is missing or empty); with Encrypt the
    /// container is encrypted with the file key before and after. Only while
    /// initialised; a container that does not decrypt or read is left alone.
    void AppendAdRecord(const QString& Header, const AdRecord& Record, const QString& Destination, bool Encrypt);
    /// Writes Records as one encrypted container of bare records, replacing
    /// Destination; nothing for no records or while not initialised.
    void WriteAdPack(const QString& Header, const QList<AdRecord>& Records, const QString& Destination);

    /// The value in [0, 1) the rotation's start draws from now on instead of
    /// a random one (tests).
    void setRandomValue(double value) { m_fixedRandom = value; }
    const AdData& data() const { return m_data; }
    qint32 currentAdIndex() const { return m_currentAdIndex; }
    qint32 issuerId() const { return m_issuerId; }
    bool initialized() const { return m_initialized; }
    const QTimer& rotationTimer() const { return m_timer; }
    qint16 borderStyle() const { return m_borderStyle; }

    /// The display elements, for looking at what is shown.
    QLabel* pictureBox() const { return m_pic; }
    QLabel* gifBox() const { return m_aniG; }
    AviPlayer* videoBox() const { return m_video; }
    QTextBrowser* textBox() const { return m_rtf; }
    QLabel* defaultPicture() const { return m_imgDefault; }
    /// The index of the ad an element shows ("-1" for none).
    static QString tagOf(const QWidget* element);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetBorderStyle(qint16 Style);
    void LinkColorObject(QWidget* Obj);
    void LinkFocusObject(QWidget* Obj);
    void RestartRotationTimer();
    void onTimer();

    bool ShowPicture(const QString& File, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                     const std::optional<qint32>& color);
    bool ShowAnimatedGif(const QString& File, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                         const std::optional<qint32>& color);
    bool ShowVideo(const QString& File, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                   const std::optional<qint32>& color);
    bool ShowText(const QString& Text, qint32 Index, const QString& Name, qint32 Hoch, qint32 Breit,
                  const std::optional<qint32>& color);

    // An ad whose file does not read or decode: it goes from the store and
    // leaves the rotation, with a line in the activity log.
    void dropUnshowableAd(qint32 Index);

    void centre(QWidget* element);
    void mark(QWidget* element, qint32 Index, const QString& Name);
    void applyPointer(QWidget* element);
    void setElementColor(QWidget* element, qint32 color);
    int borderWidth() const;
    double tppX() const;
    double tppY() const;
    /// Width(w) and Height(h) in one step, so the host sees one Resized.
    void setSizeTwips(qint32 w, qint32 h);

    // Downloads into the work folder; a pack is accepted only when it reads.
    bool downloadPack(const QString& source, const QString& destination);
    // The steps of a fetch, each started by the end of the one before.
    void definitionArrived(const QString& temp, bool arrived);
    void nextPack();
    void endFetch(bool nothingToFetch);

    // What the running fetch still has to do.
    struct Fetch {
        QString folder;
        QString remotePath;
        QString plz;
        QStringList packs;
        bool nothingToFetch = false;
    };
    Fetch m_fetch;
    // What the running fetch's downloads report to; it goes to give them up.
    QObject* m_fetchReceiver = nullptr;

    AdData m_data;
    QString m_plz;
    QString m_branche;
    qint32 m_issuerId = 0;
    qint32 m_activeAdsCount = 0;
    qint32 m_currentAdIndex = 0;
    bool m_initialized = false;
    bool m_fetching = false;
    bool m_resizing = false;
    // Set by the display of a file: the file did not read or decode.
    bool m_unreadable = false;
    // Set by ShowAd when it dropped the ad it was to show.
    bool m_droppedShown = false;
    qint32 m_backColor = ButtonFace;
    qint32 m_storedWidthPixel = 0;
    qint32 m_storedHeightPixel = 0;
    qint16 m_storedBorder = 0;
    qint16 m_borderStyle = 0;
    QPointer<QWidget> m_colorObject;
    bool m_colorObjectLinked = false;
    QPointer<QWidget> m_focusObject;
    // Entries looked at since the last ad shown or the last restart.
    std::vector<bool> m_lookedAt;
    // Drawn instead of a random value when set.
    std::optional<double> m_fixedRandom;

    QTimer m_timer;
    QLabel* m_pic = nullptr;
    QLabel* m_aniG = nullptr;
    QMovie* m_movie = nullptr;
    AviPlayer* m_video = nullptr;
    QTextBrowser* m_rtf = nullptr;
    QLabel* m_imgDefault = nullptr;
};
