/*
 * Implements every member of the forms counter interface by storing the value in a public field
 * that tests can read directly. Each getter returns its field, and each setter overwrites it. The
 * only coupling between fields is the quota's known flag: setting a quota count through either
 * setter marks it known, and KontingentUnknown clears it and zeroes the count. No setter emits a
 * signal, and nothing is clamped or validated. MeldungShow keeps only its latest call.
 */
#pragma once

#include "formscounter/FormsCounterControl.h"

/// A stand-in for the forms counter that draws nothing and raises no event:
/// it keeps every value it is given so that a host's tests can read what the
/// host set.
class FormsCounterPlaceholder final : public FormsCounterControl {
    Q_OBJECT

public:
    explicit FormsCounterPlaceholder(QWidget* parent = nullptr) : FormsCounterControl(parent) {}

    bool AutoSymbolsSize() const override { return autoSymbolsSize; }
    void AutoSymbolsSize(bool value) override { autoSymbolsSize = value; }
    bool SymbolNumbers() const override { return symbolNumbers; }
    void SymbolNumbers(bool value) override { symbolNumbers = value; }
    qint32 BackColorTopSymbols() const override { return backColorTopSymbols; }
    void BackColorTopSymbols(qint32 value) override { backColorTopSymbols = value; }
    qint32 BackColorBottomSymbols() const override { return backColorBottomSymbols; }
    void BackColorBottomSymbols(qint32 value) override { backColorBottomSymbols = value; }
    qint32 SymbolsColor1() const override { return symbolsColor1; }
    void SymbolsColor1(qint32 value) override { symbolsColor1 = value; }
    qint32 SymbolsColor2() const override { return symbolsColor2; }
    void SymbolsColor2(qint32 value) override { symbolsColor2 = value; }
    qint32 SymbolsColor3() const override { return symbolsColor3; }
    void SymbolsColor3(qint32 value) override { symbolsColor3 = value; }
    qint32 SymbolsColorDisabled() const override { return symbolsColorDisabled; }
    void SymbolsColorDisabled(qint32 value) override { symbolsColorDisabled = value; }
    QString CaptionSymbol() const override { return captionSymbol; }
    void CaptionSymbol(const QString& value) override { captionSymbol = value; }
    QString CaptionTop() const override { return captionTop; }
    void CaptionTop(const QString& value) override { captionTop = value; }
    QString CaptionBottom() const override { return captionBottom; }
    void CaptionBottom(const QString& value) override { captionBottom = value; }
    double FontSizeSymbols() const override { return fontSizeSymbols; }
    void FontSizeSymbols(double value) override { fontSizeSymbols = value; }

    qint32 CountKontingent() const override { return countKontingent; }
    // Any quota count, even 0, marks the quota as known.
    void CountKontingent(qint32 value) override
    {
        countKontingent = value;
        kontingentKnown = true;
    }
    void KontingentUnknown() override
    {
        // The count is zeroed as well, so CountKontingent reads 0 while the quota is unknown.
        countKontingent = 0;
        kontingentKnown = false;
    }
    bool KontingentKnown() const override { return kontingentKnown; }
    qint32 CountPC() const override { return countPC; }
    void CountPC(qint32 value) override { countPC = value; }
    qint32 CountTotal() const override { return countTotal; }
    void CountTotal(qint32 value) override { countTotal = value; }
    void BisherGekauft(qint32 value) override { bisherGekauft = value; }
    qint32 UsersCount() const override { return usersCount; }
    // Values below 1 are stored as given and are not raised to 1.
    void UsersCount(qint32 value) override { usersCount = value; }
    qint32 FormID() const override { return formID; }
    void FormID(qint32 value) override { formID = value; }
    QString FormName() const override { return formName; }
    void FormName(const QString& value) override { formName = value; }

    bool PrivatePublic() const override { return privatePublic; }
    void PrivatePublic(bool value) override { privatePublic = value; }
    bool ShowPrivatePublic() const override { return showPrivatePublic; }
    void ShowPrivatePublic(bool value) override { showPrivatePublic = value; }
    void CaptionPrivate(const QString& value) override { captionPrivate = value; }
    void CaptionPublic(const QString& value) override { captionPublic = value; }
    bool Enabled() const override { return enabled; }
    void Enabled(bool value) override { enabled = value; }

    // Stores both counts and emits no ChangedValues, whatever changed.
    void SetCounters(qint32 New_CountKontingent, qint32 New_CountPC) override
    {
        countKontingent = New_CountKontingent;
        kontingentKnown = true;
        countPC = New_CountPC;
    }
    // Default arguments bind to the static type, so calls through FormsCounterControl use the base
    // class's defaults.
    void MeldungShow(const QString& Meldung, qint16 Zeile = 1, bool Blinken = false) override
    {
        lastMessage = Meldung;
        lastMessageLine = Zeile;
        // Each call overwrites the earlier message, line and blink flag.
        lastMessageBlinks = Blinken;
    }

    // What the host set, for its tests to read.
    bool autoSymbolsSize = true;
    bool symbolNumbers = false;
    // System colour values in the 0x800000nn form.
    qint32 backColorTopSymbols = qint32(0x80000005);
    qint32 backColorBottomSymbols = qint32(0x80000005);
    qint32 symbolsColor1 = 0x000000C0;
    qint32 symbolsColor2 = 0x000080FF;
    qint32 symbolsColor3 = 0x0000C000;
    qint32 symbolsColorDisabled = 0x00C0C0C0;
    QString captionSymbol = QStringLiteral("l");
    QString captionTop = QStringLiteral("Kontingent");
    QString captionBottom = QStringLiteral("PC");
    // 0 until the host sets a size.
    double fontSizeSymbols = 0;
    qint32 countKontingent = 0;
    // Starts known, so a test sees false only after KontingentUnknown.
    bool kontingentKnown = true;
    qint32 countPC = 0;
    qint32 countTotal = 0;
    qint32 bisherGekauft = 0;
    qint32 usersCount = 1;
    qint32 formID = 0;
    QString formName;
    // Starts on the private option.
    bool privatePublic = true;
    bool showPrivatePublic = false;
    QString captionPrivate;
    QString captionPublic;
    bool enabled = true;
    QString lastMessage;
    qint16 lastMessageLine = 0;
    bool lastMessageBlinks = false;
};
