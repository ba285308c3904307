#pragma once

#include <QString>
#include <QWidget>

/// The parts of the forms counter that an event or the help request names.
enum qmb_Elements : qint32 {
    qmb_El_Undefined = 0,
    qmb_El_Kontingent = 1, ///< the quota key, row or menu
    qmb_El_PC = 2,         ///< the PC key, row or menu
};

/// What the main window and the forms-server client use of the forms counter
/// control: its members as typed functions (a get/put pair is one overloaded
/// name) and its nine events as signals. The host never talks to the control
/// by number; it calls these members and connects the signals directly
/// (arguments passed as `qint32&` are in/out and need a direct connection).
///
/// The control shows, for the form open in the main window, the copies in the
/// user's server quota (top row) and on this computer (bottom row). It never
/// talks to the server: the host sets every count after doing the work the
/// events ask for.
class FormsCounterControl : public QWidget {
    Q_OBJECT

public:
    explicit FormsCounterControl(QWidget* parent = nullptr) : QWidget(parent) {}
    ~FormsCounterControl() override = default;

    // --- look, set by the main window when it loads --------------------------
    virtual bool AutoSymbolsSize() const = 0;
    virtual void AutoSymbolsSize(bool value) = 0;
    virtual bool SymbolNumbers() const = 0;
    virtual void SymbolNumbers(bool value) = 0;
    /// Colours are OLE values: 0x00BBGGRR or 0x800000nn for system colour nn.
    virtual qint32 BackColorTopSymbols() const = 0;
    virtual void BackColorTopSymbols(qint32 value) = 0;
    virtual qint32 BackColorBottomSymbols() const = 0;
    virtual void BackColorBottomSymbols(qint32 value) = 0;
    virtual qint32 SymbolsColor1() const = 0;
    virtual void SymbolsColor1(qint32 value) = 0;
    virtual qint32 SymbolsColor2() const = 0;
    virtual void SymbolsColor2(qint32 value) = 0;
    virtual qint32 SymbolsColor3() const = 0;
    virtual void SymbolsColor3(qint32 value) = 0;
    virtual qint32 SymbolsColorDisabled() const = 0;
    virtual void SymbolsColorDisabled(qint32 value) = 0;
    virtual QString CaptionSymbol() const = 0;
    virtual void CaptionSymbol(const QString& value) = 0;
    virtual QString CaptionTop() const = 0;
    virtual void CaptionTop(const QString& value) = 0;
    virtual QString CaptionBottom() const = 0;
    virtual void CaptionBottom(const QString& value) = 0;
    /// Size of the symbols in points.
    virtual double FontSizeSymbols() const = 0;
    virtual void FontSizeSymbols(double value) = 0;

    // --- counts and the form shown -------------------------------------------
    /// Copies in the server quota (top row).
    virtual qint32 CountKontingent() const = 0;
    virtual void CountKontingent(qint32 value) = 0;
    /// The quota count is not known: nobody asked the server since the form
    /// was shown, or an answer that may have changed the quota was lost. The
    /// quota row says so instead of drawing a count (0 would tell the user
    /// there is nothing in the quota); the next count set makes it known.
    virtual void KontingentUnknown() = 0;
    virtual bool KontingentKnown() const = 0;
    /// Copies on this computer (bottom row).
    virtual qint32 CountPC() const = 0;
    virtual void CountPC(qint32 value) = 0;
    /// Total bought; below 1 the total is hidden.
    virtual qint32 CountTotal() const = 0;
    virtual void CountTotal(qint32 value) = 0;
    /// Bought so far, shown in the bottom row's tooltip.
    virtual void BisherGekauft(qint32 value) = 0;
    /// Users of this computer; values below 1 count as 1, and with 1 the
    /// private and public options are hidden.
    virtual qint32 UsersCount() const = 0;
    virtual void UsersCount(qint32 value) = 0;
    virtual qint32 FormID() const = 0;
    virtual void FormID(qint32 value) = 0;
    virtual QString FormName() const = 0;
    virtual void FormName(const QString& value) = 0;

    // --- private/public and enabled state ------------------------------------
    /// True marks the private option (the user's own copies).
    virtual bool PrivatePublic() const = 0;
    virtual void PrivatePublic(bool value) = 0;
    /// Reserves a third row for the two options; the control lays itself out again.
    virtual bool ShowPrivatePublic() const = 0;
    virtual void ShowPrivatePublic(bool value) = 0;
    virtual void CaptionPrivate(const QString& value) = 0;
    virtual void CaptionPublic(const QString& value) = 0;
    /// The control accepts input; a disabled control draws its rows in the disabled colour.
    virtual bool Enabled() const = 0;
    virtual void Enabled(bool value) = 0;

    /// Sets both counts at once; `ChangedValues` tells which of them changed.
    virtual void SetCounters(qint32 New_CountKontingent, qint32 New_CountPC) = 0;
    /// Shows a message in line 1 (top row) or 2 (bottom row), blinking in line 1 when asked.
    virtual void MeldungShow(const QString& Meldung, qint16 Zeile = 1, bool Blinken = false) = 0;

Q_SIGNALS:
    /// The user moves FormsCount copies of form FormsID from this computer into the quota.
    void MoveToKontingent(qint32 FormsID, qint32 FormsCount);
    /// The user moves FormsCount copies from the quota to this computer; a
    /// value written back is ignored.
    void MoveToPC(qint32 FormsID, qint32& FormsCount);
    /// The quota key was clicked, before its dialog opens.
    void KeyTopClick();
    /// The PC key was clicked, before its dialog opens.
    void KeyBottomClick();
    /// The user asks for a fresh quota count: the value the handler leaves in
    /// KontingentCount becomes the quota count.
    void RefreshKontingentInfo(qint32& KontingentCount);
    /// The counts changed: 1 the quota count, 2 the PC count, 3 both.
    void ChangedValues(qint32 Kontingent, qint32 Client, qint32 ChangedValues);
    /// An option was clicked; true when "Privat" is selected.
    void ClickPrivatePublic(bool PrivatePublic);
    /// Raised before a quota refresh with the data of `SetLoginData`.
    void Login(const QString& Username, const QString& Password, qint32 Result);
    /// Help was asked for on the quota or the PC part.
    void Help(qmb_Elements Element);
};

/// Creates the forms counter control as a child of `parent` (owned by it).
FormsCounterControl* createFormsCounter(QWidget* parent);
