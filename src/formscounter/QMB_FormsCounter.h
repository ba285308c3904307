#pragma once

#include "formscounter/CountMenuModel.h"
#include "formscounter/FormsCounterControl.h"
#include "formscounter/RowPlan.h"

#include <QFont>
#include <QVariantMap>

class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class SymbolRow;

/// The forms counter control. For the form open in the main window it shows
/// the copies in the user's server quota (top row) and on this computer
/// (bottom row) as rows of symbols, coloured by how many there are, or a
/// message in place of a row; beside them the form's name, the total bought,
/// the number of users and the private/public choice. The user's wishes
/// (move copies, refresh the quota count, help) are raised as events; the
/// control changes no count itself and never talks to the server.
///
/// Every setter that changes a stored property raises `PropertyChanged` with
/// the property's key; `ReadProperties` and `WriteProperties` load and save
/// those keys. Errors are never thrown out of a member.
class QMB_FormsCounter final : public FormsCounterControl {
    Q_OBJECT

public:
    explicit QMB_FormsCounter(QWidget* parent = nullptr);
    ~QMB_FormsCounter() override;

    // --- counts ---------------------------------------------------------------
    /// Sets both counts: nothing changed redraws both rows and raises nothing;
    /// otherwise each changed count goes through its setter and
    /// `ChangedValues` tells which (1 quota, 2 PC, 3 both).
    void SetCounters(qint32 New_CountKontingent, qint32 New_CountPC) override;
    /// Draws the quota row with `value` symbols; 0 shows "Keine Formulare im "
    /// and the row's caption, a negative count leaves the row blank.
    qint32 CountKontingent() const override { return m_countKontingent; }
    void CountKontingent(qint32 value) override;
    /// The quota row shows the caption and " nicht abgefragt" without a key;
    /// the count is 0 meanwhile. Redrawing (colours, size, enabling) keeps it
    /// until a count is set.
    void KontingentUnknown() override;
    bool KontingentKnown() const override { return m_kontingentKnown; }
    qint32 CountPC() const override { return m_countPC; }
    void CountPC(qint32 value) override;
    qint32 CountTotal() const override { return m_countTotal; }
    void CountTotal(qint32 value) override;
    void BisherGekauft(qint32 value) override { m_bisherGekauft = value; }
    qint32 UsersCount() const override { return m_usersCount; }
    void UsersCount(qint32 value) override;
    qint32 FormID() const override { return m_formID; }
    void FormID(qint32 value) override { m_formID = value; }
    QString FormName() const override;
    void FormName(const QString& value) override;

    // --- messages ---------------------------------------------------------------
    /// Shows `Meldung` in line `Zeile` (2 the PC row, any other the quota row);
    /// a blank text leaves the row empty and keeps the last message. With
    /// `Blinken` line 1 blinks with the message every second.
    void MeldungShow(const QString& Meldung, qint16 Zeile = 1, bool Blinken = false) override;
    /// Draws line `Zeile`'s row again with its count.
    void MeldungDelete(qint32 Zeile);
    /// Draws both rows again and ends the messages and the blinking.
    void MeldungenDelete();
    /// Starts or stops the blinking of line 1 (nothing without a message).
    void MeldungBlink(bool value);
    /// Empties both rows and hides the check mark.
    void Cls();

    // --- look -------------------------------------------------------------------
    qint32 BackColor() const { return m_backColor; }
    void BackColor(qint32 value);
    qint32 BackColorTopKey() const { return m_backColorTopKey; }
    void BackColorTopKey(qint32 value);
    qint32 BackColorBottomKey() const { return m_backColorBottomKey; }
    void BackColorBottomKey(qint32 value);
    qint32 BackColorTopSymbols() const override;
    void BackColorTopSymbols(qint32 value) override;
    qint32 BackColorBottomSymbols() const override;
    void BackColorBottomSymbols(qint32 value) override;
    QString CaptionTop() const override;
    void CaptionTop(const QString& value) override;
    QString CaptionBottom() const override;
    void CaptionBottom(const QString& value) override;
    /// The symbol: the first character of the trimmed text, "l" for an empty text.
    QString CaptionSymbol() const override { return m_captionSymbol; }
    void CaptionSymbol(const QString& value) override;
    bool SymbolNumbers() const override { return m_symbolNumbers; }
    void SymbolNumbers(bool value) override;
    qint32 SymbolsColor1() const override { return m_symbolsColor1; }
    void SymbolsColor1(qint32 value) override;
    qint32 SymbolsColor2() const override { return m_symbolsColor2; }
    void SymbolsColor2(qint32 value) override;
    qint32 SymbolsColor3() const override { return m_symbolsColor3; }
    void SymbolsColor3(qint32 value) override;
    qint32 SymbolsColorDisabled() const override { return m_symbolsColorDisabled; }
    void SymbolsColorDisabled(qint32 value) override;
    /// Text font of the row captions, the options and the users label; the
    /// form name and the total take only its face.
    QFont Font() const;
    void Font(const QFont& value);
    /// Face of both rows. A face the system does not know is refused and
    /// changes nothing ("Wingdings", the symbol face, is always known).
    QString FontNameSymbols() const { return m_fontNameSymbols; }
    void FontNameSymbols(const QString& value);
    double FontSizeSymbols() const override { return m_fontSizeSymbols; }
    void FontSizeSymbols(double value) override;
    qint32 ForeColor() const { return m_foreColor; }
    void ForeColor(qint32 value);
    QString ToolTipText() const { return m_toolTipText; }
    void ToolTipText(const QString& value);
    bool AutoSymbolsSize() const override { return m_autoSymbolsSize; }
    void AutoSymbolsSize(bool value) override;
    /// Width of both keys in pixels.
    qint32 WidthKeys() const;
    void WidthKeys(qint32 value);

    // --- behaviour ----------------------------------------------------------------
    bool Enabled() const override { return m_enabled; }
    void Enabled(bool value) override;
    bool DragAndDrop() const { return m_dragAndDrop; }
    void DragAndDrop(bool value);
    bool ShowPrivatePublic() const override { return m_showPrivatePublic; }
    void ShowPrivatePublic(bool value) override;
    bool PrivatePublic() const override { return m_privatePublic; }
    void PrivatePublic(bool value) override;
    void CaptionPrivate(const QString& value) override;
    void CaptionPublic(const QString& value) override;
    /// Keeps the login data for the event `Login`, in memory only: never
    /// stored with the properties.
    void SetLoginData(const QString& Username, const QString& Password);

    // --- stored properties ------------------------------------------------------------
    /// Loads the stored properties (a missing key gives its default) without
    /// running the setters; raises `ChangedValues` with code 3 on the way.
    void ReadProperties(const QVariantMap& properties);
    /// Stores every property whose value differs from its key's default.
    void WriteProperties(QVariantMap& properties) const;

    // --- for the host's tests and the screenshot --------------------------------------
    /// What a row shows (`qmb_El_Kontingent` the quota row, else the PC row).
    const RowPlan& rowPlan(qmb_Elements row) const;
    /// The popup menu's model as the last right click left it.
    const CountMenuModel& countMenu() const { return m_menuModel; }
    /// The popup menu window (built on the first right click).
    QMenu* men_Count() const { return m_menu; }
    /// The symbol size that fills the quota row's height.
    double FitSymbolsSize();

    // Parts, for reading. Their look and text belong to the members above.
    QLabel* lblFormName = nullptr;
    QLabel* lblCountTotal = nullptr;
    QLabel* lblKontingent = nullptr;
    SymbolRow* picKontingent = nullptr;
    QPushButton* cmdKontingent = nullptr;
    QLabel* lblPC = nullptr;
    SymbolRow* picPC = nullptr;
    QPushButton* cmdPC = nullptr;
    QRadioButton* optPrivatePublic[2] = {nullptr, nullptr};
    QLabel* lblUsersCount = nullptr;
    QLabel* lblOK = nullptr;
    QTimer* Timer = nullptr;
    /// How long the check mark after a quota refresh stands in for the quota
    /// row's caption ("Kontingent"), which it would otherwise cover.
    static constexpr int CheckMarkMs = 3000;
    /// Ends the check mark's moment (single shot, `CheckMarkMs`).
    QTimer* checkMarkTimer = nullptr;

public Q_SLOTS:
    /// The blink step: line 1 is shown for one second and empty for the next.
    void Timer_Timer();

Q_SIGNALS:
    /// A setter changed the stored property `key`.
    void PropertyChanged(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyProperties(const QVariantMap& properties, bool raiseEvents);
    QFont ambientFont() const;
    void layoutParts();
    void fitCaptions();
    void DrawSymbols(qint32 count, bool quota);
    void drawUnknownKontingent();
    /// Draws the quota row again as it stands (a count or not asked).
    void redrawKontingent();
    void redrawRows();
    QString rowToolTip(qint32 count, bool quota) const;
    void setRowWidth(SymbolRow* row, int width);
    void handleKey(QObject* part, int key);
    /// The check mark of a refreshed quota, in the caption's place for a moment.
    void showCheckMark();
    /// The caption back in its place, the check mark gone.
    void hideCheckMark();

    void cmdKontingent_Click();
    void cmdPC_Click();
    void showCountMenu(qmb_Elements element, const QPoint& globalPos);
    void chooseMenuItem(const QString& name, int index);
    void refreshKontingentOnce();
    void RefreshKontingent();
    void startDrag(bool quota);
    void endDrag(bool quota, const QPoint& globalPos);
    QPixmap dragImage(bool quota) const;

    qint32 m_countKontingent = 0;
    bool m_kontingentKnown = true;
    qint32 m_countPC = 0;
    qint32 m_formID = 0;
    qint32 m_countTotal = 0;
    qint32 m_bisherGekauft = 0;
    qint32 m_usersCount = 1;
    QString m_captionSymbol = QStringLiteral("l");
    qint32 m_backColor = qint32(0x8000000F);
    qint32 m_backColorTopKey = 0x00FFC0C0;
    qint32 m_backColorBottomKey = 0x00C0FFC0;
    qint32 m_symbolsColor1 = 0x000000C0;
    qint32 m_symbolsColor2 = 0x000080FF;
    qint32 m_symbolsColor3 = 0x0000C000;
    qint32 m_symbolsColorDisabled = 0x00C0C0C0;
    qint32 m_foreColor = qint32(0x80000012);
    QString m_fontNameSymbols;
    /// The captions' font as stored; the captions may draw it smaller to fit.
    QFont m_captionFont;
    double m_fontSizeSymbols = 0;
    bool m_symbolNumbers = false;
    bool m_autoSymbolsSize = true;
    bool m_dragAndDrop = false;
    bool m_privatePublic = true;
    bool m_showPrivatePublic = false;
    bool m_enabled = true;
    QString m_toolTipText;
    int m_widthTopKey = 20;
    int m_widthBottomKey = 20;
    QString m_userName;
    QString m_password;

    QString m_lastMessage;
    /// A row's last message as fitted to it: each change of a colour or a
    /// count draws the rows again, mostly with the same message, and every
    /// measuring lays the text out anew.
    struct FittedMessage {
        QFont asked;
        QString drawn;
        double room = -1;
        QFont fitted;
        bool shrunk = false;
    };
    FittedMessage m_fittedMessages[2];
    bool m_messageActive = false;
    bool m_blinkPhase = false;

    CountMenuModel m_menuModel;
    QMenu* m_menu = nullptr;
    bool m_countItemBusy = false;
    bool m_refreshBusy = false;

    // The row being dragged: 0 none, 1 the quota row, 2 the PC row.
    int m_dragging = 0;
    QString m_dragMarkKontingent;
    QString m_dragMarkPC;
};
