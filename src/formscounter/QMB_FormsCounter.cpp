/*
 * Shows two counts of forms as rows of symbols, a quota row above a PC row, each with a caption on
 * its left and, while its count is not zero, a key on its right. Also shows the form name, a
 * running total, optional private/public options with a users count, and a check mark. Stored
 * properties go through applyProperties and WriteProperties as a QVariantMap that holds only
 * values that differ from their defaults. New counts pass from SetCounters to CountKontingent or
 * CountPC and then to DrawSymbols, which builds a RowPlan for the row's SymbolRow; a zero count
 * draws a message through MeldungShow instead. layoutParts places every part on each resize and
 * redraws both rows, a one-second timer blinks the message in the quota row, and a single-shot
 * timer hides the check mark again.
 */
#include "formscounter/QMB_FormsCounter.h"

#include "formscounter/SymbolFont.h"
#include "formscounter/SymbolRow.h"
#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/Text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Fixed places of the parts, in pixels.
constexpr int kRowLeft = 64;
// Top of the quota row; the strip above it holds the form name and the running total, both 17
// pixels tall.
constexpr int kRowTop = 16;
// layoutParts puts the total label against the right edge, so this width is taken from the
// control's width.
constexpr int kCountTotalWidth = 86;
// The users count is right-aligned in this width, five pixels in from the right edge.
constexpr int kUsersCountWidth = 89;
// Dark grey used for the form name, the total, the users count and every message.
constexpr qint32 kGreyText = 0x00404040;
// Colour of the numbers printed over the symbols when SymbolNumbers is on.
constexpr qint32 kWhite = 0x00FFFFFF;
// Below this a caption is no longer read; it is cut instead.
constexpr double kSmallestCaptionPoints = 6.0;

// A caption is appended, so a PC row captioned "PC" reads "Keine Formulare im PC".
const QString kNoForms = QStringLiteral("Keine Formulare im ");
// Follows the quota caption while the quota has not been fetched; see drawUnknownKontingent.
const QString kNotAsked = QStringLiteral(" nicht abgefragt");
// Below this a message would not be read any more.
constexpr double kSmallestMessagePt = 6.0;

// Builds a font with a fractional point size such as 6.75.
QFont designFont(const QString& family, double points)
{
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

// Only the active and inactive groups change by default, so a disabled part keeps the greyed
// colour of its palette unless alsoDisabled is set.
void setTextColor(QWidget* widget, const QColor& color, bool alsoDisabled = false)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    if (alsoDisabled)
        palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Sets both Window and Button roles and turns on autofill, so the widget paints this colour itself
// instead of letting its parent show through.
void setBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Button, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Only the Button role changes; the key's text colours stay as they were.
void setButtonFace(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, color);
    button->setPalette(palette);
}

void setBold(QWidget* widget, bool bold)
{
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

// Sizes that come out negative on a very small control are 0.
void place(QWidget* widget, double left, double top, double width, double height)
{
    // Every value is rounded; for example a width of -3.4 becomes 0 and a left of 12.5 becomes 13.
    widget->setGeometry(qRound(left), qRound(top), qMax(0, qRound(width)), qMax(0, qRound(height)));
}

// The stored number is cut to its low 32 bits and read back as signed, so a value stored as
// 2147483663 (0x8000000F) returns as the same bit pattern. A missing key gives the fallback.
qint32 colourValue(const QVariantMap& map, const QString& key, qint32 fallback)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? fallback : qint32(quint32(it->toLongLong()));
}

} // namespace

// Creates every part with its fixed geometry, connects the timers, keys and options, sets the
// stacking order and event filters, and then applies all default properties.
QMB_FormsCounter::QMB_FormsCounter(QWidget* parent) : FormsCounterControl(parent)
{
    // A click on a key or a caption leaves the keys where the user types;
    // only a row the user starts a drag on takes them (its keys end the drag).
    setFocusPolicy(Qt::NoFocus);

    // Zero width at first; CountKontingent and drawUnknownKontingent widen it to the quota row's
    // width.
    lblFormName = new QLabel(this);
    lblFormName->setGeometry(4, 0, 0, 17);
    lblFormName->setFont(designFont(QStringLiteral("Tahoma"), 6.75));
    setTextColor(lblFormName, OleColor::toColor(kGreyText));
    lblFormName->setToolTip(QStringLiteral("Bezeichnung des Formulars"));

    // Stays hidden until CountTotal receives a value of 1 or more.
    lblCountTotal = new QLabel(this);
    lblCountTotal->setGeometry(0, 0, kCountTotalWidth, 17);
    lblCountTotal->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblCountTotal->setFont(designFont(QStringLiteral("Tahoma"), 8.25));
    setTextColor(lblCountTotal, OleColor::toColor(kGreyText));
    lblCountTotal->setToolTip(QStringLiteral("Summe aller bisher gekauften Formulare"));
    lblCountTotal->hide();

    // Both captions share a 60-pixel column; fitCaptions measures against this width, and
    // layoutParts gives them their heights.
    lblKontingent = new QLabel(this);
    lblPC = new QLabel(this);
    for (QLabel* caption : {lblKontingent, lblPC}) {
        caption->setGeometry(0, 0, 60, 0);
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        caption->setFont(designFont(QStringLiteral("Tahoma"), 9));
    }

    // Both rows start at the same place; layoutParts moves the PC row beneath the quota row.
    picKontingent = new SymbolRow(this);
    picPC = new SymbolRow(this);
    picKontingent->move(kRowLeft, kRowTop);
    picPC->move(kRowLeft, kRowTop);

    // The key text is one character mapped into the symbol face, so the key must use the same
    // face, as set below.
    cmdKontingent = new QPushButton(SymbolFont::mapText(SymbolFont::symbolFaceName(), QStringLiteral("\u00E2")), this);
    cmdKontingent->setToolTip(QStringLiteral("Formulare auf den Client verschieben"));
    cmdPC = new QPushButton(SymbolFont::mapText(SymbolFont::symbolFaceName(), QStringLiteral("\u00E1")), this);
    cmdPC->setToolTip(QStringLiteral("Formulare ins Kontingent verschieben"));
    for (QPushButton* key : {cmdKontingent, cmdPC}) {
        key->setFont(SymbolFont::drawingFont(SymbolFont::symbolFaceName(), 9));
        key->setFocusPolicy(Qt::NoFocus);
    }

    // Index 0 is the private option and index 1 the public one; ClickPrivatePublic and
    // PrivatePublic both depend on this order.
    optPrivatePublic[0] = new QRadioButton(QStringLiteral("Privat"), this);
    optPrivatePublic[1] = new QRadioButton(QStringLiteral("Öffentlich"), this);
    optPrivatePublic[0]->setGeometry(64, 0, 105, 0);
    optPrivatePublic[1]->setGeometry(168, 0, 105, 0);
    // Only one option is checked at start, so the value emitted on a click always describes a
    // definite choice.
    optPrivatePublic[0]->setChecked(true);
    for (QRadioButton* option : optPrivatePublic) {
        option->setFont(designFont(QStringLiteral("Tahoma"), 9));
        option->hide();
    }

    // layoutParts shows this label only while the third row is on.
    lblUsersCount = new QLabel(this);
    lblUsersCount->setGeometry(0, 0, kUsersCountWidth, 0);
    lblUsersCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblUsersCount->setFont(designFont(QStringLiteral("Tahoma"), 9));
    setTextColor(lblUsersCount, OleColor::toColor(kGreyText));

    // A 33-pixel square over the caption area, shown only by showCheckMark.
    lblOK = new QLabel(SymbolFont::mapText(SymbolFont::symbolFaceName(), QStringLiteral("\u00FC")), this);
    lblOK->setGeometry(14, 14, 33, 33);
    lblOK->setAlignment(Qt::AlignCenter);
    lblOK->setFont(SymbolFont::drawingFont(SymbolFont::symbolFaceName(), 27.75));
    // The check mark keeps its colour while the control is disabled.
    setTextColor(lblOK, OleColor::toColor(0x0068B96F), true);
    lblOK->hide();

    // Drives Timer_Timer once a second for the blinking message; MeldungShow starts it when asked
    // to blink.
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &QMB_FormsCounter::Timer_Timer);
    // Fires once, CheckMarkMs after showCheckMark, and then hides the mark again.
    checkMarkTimer = new QTimer(this);
    checkMarkTimer->setObjectName(QStringLiteral("checkMarkTimer"));
    checkMarkTimer->setSingleShot(true);
    checkMarkTimer->setInterval(CheckMarkMs);
    connect(checkMarkTimer, &QTimer::timeout, this, [this] { hideCheckMark(); });

    connect(cmdKontingent, &QPushButton::clicked, this, [this] { cmdKontingent_Click(); });
    connect(cmdPC, &QPushButton::clicked, this, [this] { cmdPC_Click(); });
    for (QRadioButton* option : optPrivatePublic) {
        // A click on either option reports whether option 0 is checked, so the receiver gets true
        // for private and false for public.
        connect(option, &QRadioButton::clicked, this,
                [this] { Q_EMIT ClickPrivatePublic(optPrivatePublic[0]->isChecked()); });
    }

    // Labels lie beneath the rows, keys and options, so that a label a small
    // control lays over a row stays hidden behind it. The check mark stays
    // above the row captions.
    for (QWidget* label : std::initializer_list<QWidget*>{lblOK, lblUsersCount, lblPC, lblKontingent, lblCountTotal,
                                                          lblFormName})
        label->lower();

    // The control sees the mouse and the keys of every part before the part does.
    for (QWidget* part : std::initializer_list<QWidget*>{lblFormName, lblCountTotal, lblKontingent, picKontingent,
                                                         cmdKontingent, lblPC, picPC, cmdPC, optPrivatePublic[0],
                                                         optPrivatePublic[1], lblUsersCount, lblOK})
        part->installEventFilter(this);

    // A new control starts from the defaults of its stored properties, with
    // an empty tooltip text and both rows drawn empty.
    applyProperties(QVariantMap(), false);
    m_toolTipText.clear();
    // applyProperties with an empty map has already set both counts to 0, so this call takes the
    // unchanged branch: both rows are drawn empty and no ChangedValues is emitted.
    SetCounters(0, 0);
}

QMB_FormsCounter::~QMB_FormsCounter() = default;

// The parent's font, or the application font when there is no parent; it serves as the default for
// both stored fonts.
QFont QMB_FormsCounter::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

// --- stored properties ----------------------------------------------------------------

void QMB_FormsCounter::ReadProperties(const QVariantMap& properties)
{
    // Loading raises events, so ChangedValues is emitted with the stored counts and code 3.
    applyProperties(properties, true);
}

// Each key that is missing takes its default. The order matters: the caption texts and
// m_captionFont must be set before fitCaptions measures them. The counts are only stored here; the
// rows show them the next time they are drawn.
void QMB_FormsCounter::applyProperties(const QVariantMap& map, bool raiseEvents)
{
    const QFont ambient = ambientFont();
    auto text = [&](const char* key, const QString& fallback) {
        return map.value(QLatin1String(key), fallback).toString();
    };
    auto flag = [&](const char* key, bool fallback) { return map.value(QLatin1String(key), fallback).toBool(); };
    // The value goes through 64 bits and is then cut to 32, so an out-of-range stored count wraps
    // rather than failing.
    auto number = [&](const char* key, qint32 fallback) {
        return qint32(map.value(QLatin1String(key), fallback).toLongLong());
    };
    // A missing key or a string that QFont cannot parse both give the ambient font.
    auto font = [&](const char* key) {
        QFont f = ambient;
        const auto it = map.constFind(QLatin1String(key));
        if (it != map.cend() && !f.fromString(it->toString()))
            f = ambient;
        return f;
    };

    // Here the background reaches only the control and the total label; the BackColor setter also
    // paints the two options.
    m_backColor = colourValue(map, QStringLiteral("BackColor"), qint32(0x8000000F));
    setBackground(this, OleColor::toColor(m_backColor));
    setBackground(lblCountTotal, OleColor::toColor(m_backColor));
    m_backColorTopKey = colourValue(map, QStringLiteral("BackColorTopKey"), 0x00FFC0C0);
    setButtonFace(cmdKontingent, OleColor::toColor(m_backColorTopKey));
    m_backColorBottomKey = colourValue(map, QStringLiteral("BackColorBottomKey"), 0x00C0FFC0);
    setButtonFace(cmdPC, OleColor::toColor(m_backColorBottomKey));
    picKontingent->setBackColor(colourValue(map, QStringLiteral("BackColorTopSymb"), qint32(0x80000005)));
    picPC->setBackColor(colourValue(map, QStringLiteral("BackColorBottomSymb"), qint32(0x80000005)));
    lblKontingent->setText(text("CaptionTop", QStringLiteral("Kontingent")));
    lblPC->setText(text("CaptionBottom", QStringLiteral("PC")));
    // The symbol is a character drawn in the symbol face; DrawSymbols maps it through
    // SymbolFont::mapText.
    m_captionSymbol = text("CaptionSymbol", QStringLiteral("l"));
    m_enabled = flag("Enabled", true);
    setEnabled(m_enabled);
    m_captionFont = font("Font");
    // Needs the caption texts and m_captionFont set above, since it measures both captions in that
    // font.
    fitCaptions();
    const QFont symbols = font("FontSymbols");
    m_fontNameSymbols = symbols.family();
    // Qt reports -1 here for a font sized in pixels; WriteProperties applies the size only when it
    // is positive.
    m_fontSizeSymbols = symbols.pointSizeF();
    // The rows are drawn in the symbol face whatever face was stored.
    if (m_fontNameSymbols != SymbolFont::symbolFaceName())
        m_fontNameSymbols = SymbolFont::symbolFaceName();
    m_symbolNumbers = flag("SymbolNumbers", false);
    m_symbolsColor1 = colourValue(map, QStringLiteral("SymbolsColor1"), 0x000000C0);
    m_symbolsColor2 = colourValue(map, QStringLiteral("SymbolsColor2"), 0x000080FF);
    m_symbolsColor3 = colourValue(map, QStringLiteral("SymbolsColor3"), 0x0000C000);
    m_symbolsColorDisabled = colourValue(map, QStringLiteral("SymbolsColorDisabled"), 0x00C0C0C0);
    m_foreColor = colourValue(map, QStringLiteral("ForeColor"), qint32(0x80000012));
    setTextColor(lblKontingent, OleColor::toColor(m_foreColor));
    setTextColor(lblPC, OleColor::toColor(m_foreColor));
    m_toolTipText = text("ToolTipText", QString());
    // Counts are only stored; nothing is redrawn here.
    m_countKontingent = number("CountKontingent", 0);
    m_countPC = number("CountPC", 0);
    // Code 3 means both counts, matching SetCounters, where 1 means the quota only and 2 the PC
    // only.
    if (raiseEvents)
        Q_EMIT ChangedValues(m_countKontingent, m_countPC, 3);
    // True both ways: a saved False must come back as False.
    m_autoSymbolsSize = flag("AutoSymbolsSize", true);
    m_privatePublic = flag("PrivatePublic", true);
    m_showPrivatePublic = flag("ShowPrivatePublic", false);
    // Stored without the floor of 1 that the UsersCount setter applies, and the options'
    // visibility is left unchanged.
    m_usersCount = number("UsersCount", 1);
    // Read as a double and rounded, so a stored 20.6 gives 21.
    m_widthTopKey = qRound(map.value(QStringLiteral("WidthTopKey"), 20).toDouble());
    m_widthBottomKey = qRound(map.value(QStringLiteral("WidthBottomKey"), 20).toDouble());
    // Only the widths change here; layoutParts places the keys and sets their heights.
    cmdKontingent->resize(qMax(0, m_widthTopKey), cmdKontingent->height());
    cmdPC->resize(qMax(0, m_widthBottomKey), cmdPC->height());
    m_dragAndDrop = flag("DragAndDrop", false);
}

// Writes each property, or removes its key when the value equals its default, so loading the map
// through applyProperties gives the same state back.
void QMB_FormsCounter::WriteProperties(QVariantMap& map) const
{
    const QFont ambient = ambientFont();
    // The value and the default are compared as QVariants, so both must hold the same type; every
    // colour and count is therefore passed as qint32.
    auto put = [&map](const char* key, const QVariant& value, const QVariant& fallback) {
        if (value == fallback)
            map.remove(QLatin1String(key));
        else
            map.insert(QLatin1String(key), value);
    };
    put("BackColor", m_backColor, qint32(0x8000000F));
    put("BackColorTopKey", m_backColorTopKey, qint32(0x00FFC0C0));
    put("BackColorBottomKey", m_backColorBottomKey, qint32(0x00C0FFC0));
    put("BackColorTopSymb", picKontingent->backColor(), qint32(0x80000005));
    put("BackColorBottomSymb", picPC->backColor(), qint32(0x80000005));
    put("CaptionTop", lblKontingent->text(), QStringLiteral("Kontingent"));
    put("CaptionBottom", lblPC->text(), QStringLiteral("PC"));
    put("CaptionSymbol", m_captionSymbol, QStringLiteral("l"));
    put("Enabled", m_enabled, true);
    // The font is compared as a string with the ambient font's string, so a caption font equal to
    // the host's is not stored.
    put("Font", m_captionFont.toString(), ambient.toString());
    // The symbol font is stored as the ambient font with its family swapped in, plus its size when
    // that size is positive.
    QFont symbols = ambient;
    symbols.setFamily(m_fontNameSymbols);
    if (m_fontSizeSymbols > 0)
        symbols.setPointSizeF(m_fontSizeSymbols);
    put("FontSymbols", symbols.toString(), ambient.toString());
    put("SymbolNumbers", m_symbolNumbers, false);
    put("SymbolsColor1", m_symbolsColor1, qint32(0x000000C0));
    put("SymbolsColor2", m_symbolsColor2, qint32(0x000080FF));
    put("SymbolsColor3", m_symbolsColor3, qint32(0x0000C000));
    put("SymbolsColorDisabled", m_symbolsColorDisabled, qint32(0x00C0C0C0));
    put("ForeColor", m_foreColor, qint32(0x80000012));
    put("ToolTipText", m_toolTipText, QString());
    put("CountKontingent", m_countKontingent, qint32(0));
    put("CountPC", m_countPC, qint32(0));
    put("AutoSymbolsSize", m_autoSymbolsSize, true);
    put("PrivatePublic", m_privatePublic, true);
    put("ShowPrivatePublic", m_showPrivatePublic, false);
    put("UsersCount", m_usersCount, qint32(1));
    put("WidthTopKey", qint32(m_widthTopKey), qint32(20));
    put("WidthBottomKey", qint32(m_widthBottomKey), qint32(20));
    put("DragAndDrop", m_dragAndDrop, false);
}

// --- counts -------------------------------------------------------------------------------

void QMB_FormsCounter::SetCounters(qint32 New_CountKontingent, qint32 New_CountPC)
{
    // With nothing changed, both rows are still redrawn, but no ChangedValues is emitted. For
    // example, quota 5 to 7 with PC 3 to 3 redraws only the quota row and emits ChangedValues(7,
    // 3, 1).
    const bool quotaChanged = New_CountKontingent != m_countKontingent;
    const bool pcChanged = New_CountPC != m_countPC;
    if (!quotaChanged && !pcChanged) {
        CountKontingent(m_countKontingent);
        CountPC(m_countPC);
        return;
    }
    if (quotaChanged)
        CountKontingent(New_CountKontingent);
    if (pcChanged)
        CountPC(New_CountPC);
    m_countKontingent = New_CountKontingent;
    m_countPC = New_CountPC;
    Q_EMIT ChangedValues(New_CountKontingent, New_CountPC, quotaChanged && pcChanged ? 3 : (quotaChanged ? 1 : 2));
}

// Marks the quota as known, so later redraws go through this method and not through
// drawUnknownKontingent. The form name takes the row's width, which DrawSymbols has just set with
// or without the key's room.
void QMB_FormsCounter::CountKontingent(qint32 value)
{
    m_countKontingent = value;
    m_kontingentKnown = true;
    DrawSymbols(value, true);
    lblFormName->resize(picKontingent->width(), lblFormName->height());
    // A negative count ends with an empty row, because MeldungShow clears the row before it
    // returns on blank text.
    if (value == 0)
        MeldungShow(kNoForms + lblKontingent->text(), 1);
    else if (value < 0)
        MeldungShow(QString(), 1);
    Q_EMIT PropertyChanged(QStringLiteral("CountKontingent"));
}

// The count becomes 0, but the flag sends every redraw to the "nicht abgefragt" message instead of
// the "Keine Formulare" one.
void QMB_FormsCounter::KontingentUnknown()
{
    m_countKontingent = 0;
    m_kontingentKnown = false;
    drawUnknownKontingent();
    Q_EMIT PropertyChanged(QStringLiteral("CountKontingent"));
}

void QMB_FormsCounter::drawUnknownKontingent()
{
    // Drawn as an empty row (no key: nothing known to move), then the words
    // over the "none" message.
    DrawSymbols(0, true);
    // The row's width now includes the key's room, because DrawSymbols hid the key for the zero
    // count.
    lblFormName->resize(picKontingent->width(), lblFormName->height());
    const QString caption = lblKontingent->text();
    MeldungShow(caption + kNotAsked, 1);
    const QString tip = caption + kNotAsked + QStringLiteral(". Doppelklick für Aktualisierung vom Server.");
    // Replaces the count tooltip that DrawSymbols has just set on the row and on the caption.
    picKontingent->setToolTip(tip);
    lblKontingent->setToolTip(tip);
}

// Every redraw of the quota row goes through here, so an unknown quota is not drawn as a plain
// zero.
void QMB_FormsCounter::redrawKontingent()
{
    if (m_kontingentKnown)
        CountKontingent(m_countKontingent);
    else
        drawUnknownKontingent();
}

void QMB_FormsCounter::redrawRows()
{
    redrawKontingent();
    CountPC(m_countPC);
}

// Unlike the quota row, the PC row has no unknown state, so it is always drawn from its count.
void QMB_FormsCounter::CountPC(qint32 value)
{
    m_countPC = value;
    DrawSymbols(value, false);
    if (value == 0)
        MeldungShow(kNoForms + lblPC->text(), 2);
    else if (value < 0)
        MeldungShow(QString(), 2);
    Q_EMIT PropertyChanged(QStringLiteral("CountPC"));
}

// Values below 1, including 0, clear and hide the label.
void QMB_FormsCounter::CountTotal(qint32 value)
{
    m_countTotal = value;
    if (value < 1) {
        lblCountTotal->clear();
        lblCountTotal->hide();
    } else {
        // Thousands grouped by the desktop's separator ("1.234" in German).
        lblCountTotal->setText(QStringLiteral("Bisher: ") + QLocale().toString(value));
        lblCountTotal->show();
    }
}

void QMB_FormsCounter::UsersCount(qint32 value)
{
    // Zero and negative values become 1, so the options show only for two or more users.
    m_usersCount = qMax<qint32>(1, value);
    lblUsersCount->setText(QString::number(m_usersCount) + QStringLiteral(" Benutzer"));
    for (QRadioButton* option : optPrivatePublic)
        option->setVisible(m_usersCount != 1);
    Q_EMIT PropertyChanged(QStringLiteral("UsersCount"));
}

QString QMB_FormsCounter::FormName() const
{
    return lblFormName->text();
}

void QMB_FormsCounter::FormName(const QString& value)
{
    lblFormName->setText(value);
}

// --- look -------------------------------------------------------------------------------------

void QMB_FormsCounter::BackColor(qint32 value)
{
    m_backColor = value;
    const QColor color = OleColor::toColor(value);
    setBackground(this, color);
    setBackground(optPrivatePublic[0], color);
    setBackground(optPrivatePublic[1], color);
    setBackground(lblCountTotal, color);
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
}

void QMB_FormsCounter::BackColorTopKey(qint32 value)
{
    m_backColorTopKey = value;
    setButtonFace(cmdKontingent, OleColor::toColor(value));
    Q_EMIT PropertyChanged(QStringLiteral("BackColorTopKey"));
}

void QMB_FormsCounter::BackColorBottomKey(qint32 value)
{
    m_backColorBottomKey = value;
    setButtonFace(cmdPC, OleColor::toColor(value));
    Q_EMIT PropertyChanged(QStringLiteral("BackColorBottomKey"));
}

qint32 QMB_FormsCounter::BackColorTopSymbols() const
{
    return picKontingent->backColor();
}

// The quota row is redrawn because DrawSymbols fills the cut-off end of a full row with this
// colour.
void QMB_FormsCounter::BackColorTopSymbols(qint32 value)
{
    picKontingent->setBackColor(value);
    redrawKontingent();
    Q_EMIT PropertyChanged(QStringLiteral("BackColorTopSymb"));
}

qint32 QMB_FormsCounter::BackColorBottomSymbols() const
{
    return picPC->backColor();
}

// Same for the PC row; the property name matches the stored key "BackColorBottomSymb".
void QMB_FormsCounter::BackColorBottomSymbols(qint32 value)
{
    picPC->setBackColor(value);
    CountPC(m_countPC);
    Q_EMIT PropertyChanged(QStringLiteral("BackColorBottomSymb"));
}

QString QMB_FormsCounter::CaptionTop() const
{
    return lblKontingent->text();
}

// Only the caption is refitted; messages and tooltips that quote the caption keep the old text
// until the row is next drawn.
void QMB_FormsCounter::CaptionTop(const QString& value)
{
    lblKontingent->setText(value);
    fitCaptions();
    Q_EMIT PropertyChanged(QStringLiteral("CaptionTop"));
}

QString QMB_FormsCounter::CaptionBottom() const
{
    return lblPC->text();
}

void QMB_FormsCounter::CaptionBottom(const QString& value)
{
    lblPC->setText(value);
    fitCaptions();
    Q_EMIT PropertyChanged(QStringLiteral("CaptionBottom"));
}

// Blanks are trimmed and only the first character is kept, so "  xyz" gives "x"; an empty or blank
// value gives "l".
void QMB_FormsCounter::CaptionSymbol(const QString& value)
{
    QString symbol = platform::trimBlanks(value).left(1);
    if (symbol.isEmpty())
        symbol = QStringLiteral("l");
    m_captionSymbol = symbol;
    redrawKontingent();
    CountPC(m_countPC);
    Q_EMIT PropertyChanged(QStringLiteral("CaptionSymbol"));
}

// Both rows are redrawn because DrawSymbols decides whether a number is printed over each symbol.
void QMB_FormsCounter::SymbolNumbers(bool value)
{
    m_symbolNumbers = value;
    redrawRows();
    Q_EMIT PropertyChanged(QStringLiteral("SymbolNumbers"));
}

// Colour for counts 1 to 4; the two setters below cover 5 to 9 and above 9.
void QMB_FormsCounter::SymbolsColor1(qint32 value)
{
    m_symbolsColor1 = value;
    redrawRows();
    Q_EMIT PropertyChanged(QStringLiteral("SymbolsColor1"));
}

void QMB_FormsCounter::SymbolsColor2(qint32 value)
{
    m_symbolsColor2 = value;
    redrawRows();
    Q_EMIT PropertyChanged(QStringLiteral("SymbolsColor2"));
}

void QMB_FormsCounter::SymbolsColor3(qint32 value)
{
    m_symbolsColor3 = value;
    redrawRows();
    Q_EMIT PropertyChanged(QStringLiteral("SymbolsColor3"));
}

// DrawSymbols uses this colour for every row while the control is disabled, because it then
// negates the counts.
void QMB_FormsCounter::SymbolsColorDisabled(qint32 value)
{
    m_symbolsColorDisabled = value;
    redrawRows();
    Q_EMIT PropertyChanged(QStringLiteral("SymbolsColorDisabled"));
}

QFont QMB_FormsCounter::Font() const
{
    return m_captionFont;
}

// For example, a 9-point face that does not fit tries 8.9, 8.8 and so on, stopping at the first
// size where both captions fit or at 6.0. A font of 6 points or less, or one sized in pixels
// (reported as -1), is used as it is.
void QMB_FormsCounter::fitCaptions()
{
    // The captions' column was measured for a narrow 8-point face; a wider
    // face of the host draws them smaller, in tenths of a point, until both
    // fit (a caption cut at its left end reads as another word).
    QFont fitted = m_captionFont;
    // Each caption must fit within its width less the margin on both sides.
    auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        for (QLabel* caption : {lblKontingent, lblPC})
            if (metrics.horizontalAdvance(caption->text()) > caption->width() - caption->margin() * 2)
                return false;
        return true;
    };
    double points = fitted.pointSizeF();
    while (points > kSmallestCaptionPoints && !fits(fitted)) {
        // The last step is clamped, so the smallest size tried is exactly 6.0 and never lower.
        points = std::max(kSmallestCaptionPoints, points - 0.1);
        fitted.setPointSizeF(points);
    }
    lblKontingent->setFont(fitted);
    lblPC->setFont(fitted);
}

// The options and the users count take the whole font, the captions take a fitted copy, and the
// form name and total keep their own sizes, taking only the family.
void QMB_FormsCounter::Font(const QFont& value)
{
    m_captionFont = value;
    for (QWidget* part : std::initializer_list<QWidget*>{optPrivatePublic[0], optPrivatePublic[1], lblUsersCount})
        part->setFont(value);
    fitCaptions();
    for (QWidget* part : std::initializer_list<QWidget*>{lblFormName, lblCountTotal}) {
        QFont font = part->font();
        font.setFamily(value.family());
        part->setFont(font);
    }
    Q_EMIT PropertyChanged(QStringLiteral("Font"));
}

// A face that SymbolFont does not know is ignored, without any redraw or event.
void QMB_FormsCounter::FontNameSymbols(const QString& value)
{
    if (!SymbolFont::isKnownFace(value))
        return;
    m_fontNameSymbols = value;
    redrawKontingent();
    CountPC(m_countPC);
    Q_EMIT PropertyChanged(QStringLiteral("FontNameSymbols"));
}

// Only stores the size; callers such as layoutParts redraw afterwards. The event is named after
// the stored key "FontSymbols".
void QMB_FormsCounter::FontSizeSymbols(double value)
{
    m_fontSizeSymbols = value;
    Q_EMIT PropertyChanged(QStringLiteral("FontSymbols"));
}

void QMB_FormsCounter::ForeColor(qint32 value)
{
    m_foreColor = value;
    setTextColor(lblKontingent, OleColor::toColor(value));
    setTextColor(lblPC, OleColor::toColor(value));
    Q_EMIT PropertyChanged(QStringLiteral("ForeColor"));
}

void QMB_FormsCounter::ToolTipText(const QString& value)
{
    m_toolTipText = value;
    Q_EMIT PropertyChanged(QStringLiteral("ToolTipText"));
}

// Takes effect the next time layoutParts runs.
void QMB_FormsCounter::AutoSymbolsSize(bool value)
{
    m_autoSymbolsSize = value;
    Q_EMIT PropertyChanged(QStringLiteral("AutoSymbolsSize"));
}

// Returns only the top key's width, which layoutParts also uses for the room of both rows.
qint32 QMB_FormsCounter::WidthKeys() const
{
    return m_widthTopKey;
}

// Sets both keys to one width, but the event names only the top key's property.
void QMB_FormsCounter::WidthKeys(qint32 value)
{
    m_widthTopKey = value;
    m_widthBottomKey = value;
    cmdKontingent->resize(qMax(0, value), cmdKontingent->height());
    cmdPC->resize(qMax(0, value), cmdPC->height());
    layoutParts();
    Q_EMIT PropertyChanged(QStringLiteral("WidthTopKey"));
}

// --- behaviour ------------------------------------------------------------------------------

void QMB_FormsCounter::Enabled(bool value)
{
    // Both rows are redrawn because DrawSymbols negates the counts while disabled, which selects
    // the disabled colour.
    m_enabled = value;
    // The parts follow the control; the timer is no part that greys out.
    setEnabled(value);
    redrawRows();
    Q_EMIT PropertyChanged(QStringLiteral("Enabled"));
}

// Only stores the flag and reports the change.
void QMB_FormsCounter::DragAndDrop(bool value)
{
    m_dragAndDrop = value;
    Q_EMIT PropertyChanged(QStringLiteral("DragAndDrop"));
}

// layoutParts switches between two and three rows from this flag.
void QMB_FormsCounter::ShowPrivatePublic(bool value)
{
    m_showPrivatePublic = value;
    layoutParts();
    Q_EMIT PropertyChanged(QStringLiteral("ShowPrivatePublic"));
}

void QMB_FormsCounter::PrivatePublic(bool value)
{
    m_privatePublic = value;
    // The choice shows in bold; which option is selected stays the user's.
    setBold(optPrivatePublic[0], value);
    setBold(optPrivatePublic[1], !value);
    Q_EMIT PropertyChanged(QStringLiteral("PrivatePublic"));
}

void QMB_FormsCounter::CaptionPrivate(const QString& value)
{
    optPrivatePublic[0]->setText(value);
}

void QMB_FormsCounter::CaptionPublic(const QString& value)
{
    optPrivatePublic[1]->setText(value);
}

void QMB_FormsCounter::SetLoginData(const QString& Username, const QString& Password)
{
    m_userName = Username;
    m_password = Password;
}

// --- layout and drawing ------------------------------------------------------------------------

void QMB_FormsCounter::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; then every part is placed for the new size.
    FormsCounterControl::resizeEvent(event);
    layoutParts();
}

// Changes only the width, keeps the height and treats negative widths as 0.
void QMB_FormsCounter::setRowWidth(SymbolRow* row, int width)
{
    row->resize(qMax(0, width), row->height());
}

// Places the parts in two passes: first the widths and x positions at the old heights, then the y
// positions and heights. For example, with H = 100 and two rows, h = (84 / 2) - 1 = 41, giving a
// quota row at y 16 with height 42 and a PC row at y 57 with height 41. With three rows, h = 84 /
// 3 - 1 = 27.
void QMB_FormsCounter::layoutParts()
{
    const double W = width();
    const double H = height();
    const int rows = m_showPrivatePublic ? 3 : 2;

    // Both rows leave room for the top key's width, whatever the bottom key's width is.
    const double rowWidth = W - kRowLeft - m_widthTopKey - 1;
    place(picKontingent, kRowLeft, picKontingent->y(), rowWidth, picKontingent->height());
    place(lblCountTotal, W - kCountTotalWidth, 0, kCountTotalWidth, 17);
    const double keyLeft = W - m_widthTopKey;
    place(cmdKontingent, keyLeft, cmdKontingent->y(), m_widthTopKey, cmdKontingent->height());
    place(cmdPC, keyLeft, cmdPC->y(), m_widthBottomKey, cmdPC->height());
    place(picPC, kRowLeft, picPC->y(), rowWidth, picPC->height());
    // Both keys show here; DrawSymbols then hides the key of a row whose count is zero.
    cmdKontingent->show();
    cmdPC->show();

    const double h = platform::roundToInt32((H - kRowTop) / rows - 1);
    place(picKontingent, kRowLeft, kRowTop, picKontingent->width(), h + 1);
    place(picPC, kRowLeft, kRowTop + h, picPC->width(), h);
    // The captions stand beside their rows' middles; the upper one ends where
    // the lower one begins and the lower one at the control's foot.
    const double pcTop = kRowTop + h + h / 2 - 7;
    // With h = 41, the top caption starts at 30.5 and ends where the lower one starts, at 70.5.
    place(lblKontingent, 0, kRowTop + h / 2 - 6, 60, pcTop - (kRowTop + h / 2 - 6));
    place(lblPC, 0, pcTop, 60, std::min(h, H - pcTop));
    place(cmdKontingent, keyLeft, kRowTop, m_widthTopKey, h);
    place(cmdPC, keyLeft, kRowTop + h + 2, m_widthBottomKey, h - 2);
    // The options sit along the foot of the control, in the third row's place.
    const double optionTop = H - h - 1;
    place(optPrivatePublic[0], 64, optionTop, 105, h);
    place(optPrivatePublic[1], 168, optionTop, 105, h);
    place(lblUsersCount, W - kUsersCountWidth - 5, optionTop + h / 2 - 8, kUsersCountWidth, h);
    // Without a third row the users count would lie under the PC row, and its
    // last letters show through the gap beside the PC key.
    lblUsersCount->setVisible(m_showPrivatePublic);

    // FitSymbolsSize measures the quota row at the height just set, so this must follow the
    // placement above.
    if (m_autoSymbolsSize)
        FontSizeSymbols(FitSymbolsSize());
    redrawKontingent();
    CountPC(m_countPC);
}

// Tries sizes from 0.1 to 80.0 in tenths and returns the first one whose line height is greater
// than the quota row's height, or 80 when none is. m_fontSizeSymbols is changed for each try and
// restored afterwards.
double QMB_FormsCounter::FitSymbolsSize()
{
    const double kept = m_fontSizeSymbols;
    const double rowHeight = picKontingent->height();
    // Whole tenths, so the sizes tried are exact.
    double result = 80;
    for (int tenths = 1; tenths <= 800; ++tenths) {
        m_fontSizeSymbols = tenths / 10.0;
        const QFontMetricsF metrics(SymbolFont::drawingFont(m_fontNameSymbols, m_fontSizeSymbols));
        if (metrics.height() > rowHeight) {
            result = m_fontSizeSymbols;
            break;
        }
    }
    m_fontSizeSymbols = kept;
    return result;
}

// For example, 0 gives "Keine Formulare im …", 1 gives "1 Formular im …" and 3 gives "3 Formulare
// im …". The quota tip adds the double-click hint, and the PC tip adds the total bought when
// m_bisherGekauft is positive.
QString QMB_FormsCounter::rowToolTip(qint32 count, bool quota) const
{
    QString tip = (count == 0 ? QStringLiteral("Keine") : QString::number(count)) + QStringLiteral(" Formular")
                  + (count == 1 ? QString() : QStringLiteral("e")) + QStringLiteral(" im ");
    if (quota)
        return tip + lblKontingent->text() + QStringLiteral(". Doppelklick für Aktualisierung vom Server.");
    tip += lblPC->text();
    if (m_bisherGekauft > 0)
        return tip + QStringLiteral(". Bisher insgesamt gekauft: ") + QString::number(m_bisherGekauft)
               + QStringLiteral(".");
    return tip + QStringLiteral(".");
}

// Builds the row's plan: each symbol is printed at X, and X then moves back one pixel, so
// neighbouring symbols overlap. A zero count shows the message instead, hides the key and gives
// the row the key's room.
void QMB_FormsCounter::DrawSymbols(qint32 count, bool quota)
{
    // 64 bits: the negation of the smallest 32-bit count does not fit 32.
    qint64 drawn = count;
    if (!m_enabled)
        drawn = -drawn;
    SymbolRow* pic = quota ? picKontingent : picPC;
    QLabel* caption = quota ? lblKontingent : lblPC;
    QPushButton* key = quota ? cmdKontingent : cmdPC;

    // Stops a blinking message before this row is cleared; if the timer was running, the last
    // message is drawn again, steady, in the quota row.
    MeldungBlink(false);
    pic->clear();
    const QString tip = rowToolTip(count, quota);
    pic->setToolTip(tip);

    if (drawn == 0) {
        key->hide();
        MeldungShow(kNoForms + caption->text(), quota ? 1 : 2, false);
        // Without a key, the row reaches up to one pixel from the right edge.
        setRowWidth(pic, width() - kRowLeft - 1);
        caption->setToolTip(tip);
        return;
    }
    key->show();
    // Both rows leave room for the top key's width.
    setRowWidth(pic, width() - kRowLeft - m_widthTopKey - 1);
    caption->setToolTip(tip);

    // For example, an enabled count of 7 uses colour 2, while a disabled count of 7 gives -7 and
    // uses the disabled colour.
    const qint32 colourOle = drawn > 9  ? m_symbolsColor3
                             : drawn >= 5 ? m_symbolsColor2
                             : drawn >= 1 ? m_symbolsColor1
                                          : m_symbolsColorDisabled;
    const QColor colour = OleColor::toColor(colourOle);
    const QString face = m_fontNameSymbols;
    const double size = m_fontSizeSymbols;
    const QFont symbolFont = SymbolFont::drawingFont(face, size);
    const QFontMetricsF symbolMetrics(symbolFont);
    const QString symbolText = SymbolFont::mapText(face, m_captionSymbol);
    const double w = symbolMetrics.horizontalAdvance(symbolText);
    const double symbolHeight = symbolMetrics.height();
    const QFont dotsFont = SymbolFont::drawingFont(QStringLiteral("Arial"), size);
    const QFont numberFont = SymbolFont::drawingFont(QStringLiteral("Tahoma"), size / 3.1, true);
    const QFont bigNumberFont = SymbolFont::drawingFont(QStringLiteral("Tahoma"), size / 3.1, false);
    const double rowWidth = pic->width();
    const double rowHeight = pic->height();
    const qint64 total = drawn < 0 ? -drawn : drawn;

    RowPlan plan;
    double X = 2;
    // Symbols start one pixel above the row's top.
    double Y = -1;
    auto print = [&](RowPlanItem::Kind kind, const QString& text, const QString& shown, const QFont& font,
                     const QColor& color, qint64 number = 0) {
        RowPlanItem item;
        item.kind = kind;
        item.pos = QPointF(X, Y);
        item.text = text;
        item.drawnText = shown;
        item.font = font;
        item.color = color;
        item.number = number;
        plan.items.append(item);
        X += QFontMetricsF(font).horizontalAdvance(shown);
    };

    for (qint64 i = 1; i <= total; ++i) {
        // Taken before this symbol is printed, so it lies two symbol widths to the left of it; the
        // fill and the dots start there.
        const double start = X - 2 * w;
        print(RowPlanItem::Symbol, m_captionSymbol, symbolText, symbolFont, colour);
        if (X > rowWidth) {
            // The row is full: "..." over the last two symbols that fitted,
            // then one symbol that stands for the whole count.
            const double keptY = Y;
            RowPlanItem fill;
            fill.kind = RowPlanItem::Fill;
            fill.rect = QRectF(QPointF(start, 0), QPointF(rowWidth, rowHeight));
            fill.color = OleColor::toColor(pic->backColor());
            plan.items.append(fill);
            X = start;
            // The dots are raised by a third of the symbol's height, while the final symbol
            // returns to the row's line.
            Y = Y - symbolHeight / 3.3;
            print(RowPlanItem::Ellipsis, QStringLiteral("..."), QStringLiteral("..."), dotsFont, colour);
            Y = keptY;
            print(RowPlanItem::Symbol, m_captionSymbol, symbolText, symbolFont, colour);
            // Ends the loop after this pass, so any number printed next is the whole count. For
            // example, 50 forms in a row with room for about 20 end with "..." and a symbol
            // numbered 50.
            i = total;
        } else if (w < 2) {
            // Each pass moves on by the symbol's width less one pixel: a symbol
            // narrower than two pixels (none, or a size near 0) fills the row
            // never or only after millions of passes, one per copy up to 2^31.
            // One symbol then stands for the whole count.
            i = total;
        }
        if (m_symbolNumbers) {
            const double keptX = X;
            const double keptY = Y;
            // Numbers from 100 up use the second font.
            const QFont& font = i < 100 ? numberFont : bigNumberFont;
            const QFontMetricsF metrics(font);
            const QString number = QString::number(i);
            // Centres the number under the symbol just printed, since X now lies at that symbol's
            // right edge.
            X = X - w / 2 - metrics.horizontalAdvance(number) / 2;
            Y = Y + metrics.height() / 1.15;
            print(RowPlanItem::Number, number, number, font, OleColor::toColor(kWhite), i);
            X = keptX;
            Y = keptY;
        }
        // The one-pixel overlap between neighbouring symbols.
        X -= 1;
    }
    pic->setPlan(std::move(plan));
}

// Any value other than qmb_El_Kontingent gives the PC row's plan.
const RowPlan& QMB_FormsCounter::rowPlan(qmb_Elements row) const
{
    return row == qmb_El_Kontingent ? picKontingent->plan() : picPC->plan();
}

// Both rows stay empty until they are next drawn, and the check mark is hidden with its caption
// shown again.
void QMB_FormsCounter::Cls()
{
    picKontingent->clear();
    picPC->clear();
    hideCheckMark();
}

void QMB_FormsCounter::showCheckMark()
{
    // The mark lies over the caption's place: drawn on the caption it read
    // "Kon✔ngent" for as long as the form stayed.
    lblKontingent->hide();
    // Starting the timer again while it runs restarts it, so a repeated check mark stays for a
    // full CheckMarkMs.
    lblOK->show();
    checkMarkTimer->start();
}

void QMB_FormsCounter::hideCheckMark()
{
    // Stopping the timer first keeps a pending timeout from hiding a check mark shown later; Cls
    // also goes through here.
    checkMarkTimer->stop();
    lblOK->hide();
    lblKontingent->show();
}

// --- messages ---------------------------------------------------------------------------------

void QMB_FormsCounter::MeldungShow(const QString& Meldung, qint16 Zeile, bool Blinken)
{
    m_messageActive = true;
    SymbolRow* pic = Zeile == 2 ? picPC : picKontingent;
    pic->clear();
    if (platform::trimBlanks(Meldung).isEmpty())
        return;
    // Messages print in the captions' face and size, in dark grey; a message
    // longer than the row is drawn smaller until it fits, whole (its end may
    // say the count), and its row's tooltip gives it at full size.
    const QFont captionFont = m_captionFont;
    const QFont asked = SymbolFont::drawingFont(captionFont.family(), captionFont.pointSizeF());
    const QString drawn = SymbolFont::mapText(captionFont.family(), Meldung);
    // Three pixels free on each side; the text starts at x 3.
    const double room = pic->width() - 6;
    FittedMessage& fitting = m_fittedMessages[Zeile == 2 ? 1 : 0];
    if (fitting.room != room || fitting.drawn != drawn || fitting.asked != asked) {
        QFont font = asked;
        bool shrunk = false;
        // A text's width grows with its size: one measurement gives the size that
        // fits, so only a size or two are tried around it. Each size tried is a
        // font of its own to look up, which costs the first paint a millisecond.
        double width = QFontMetricsF(font).horizontalAdvance(drawn);
        if (width > room && font.pointSizeF() > kSmallestMessagePt) {
            const double full = font.pointSizeF();
            // For example, at 12 points, a width of 240 and 200 pixels of room, 12 × 200 / 240 =
            // 10, the difference of 2 is 4 half-point steps, so 10 points is tried. A negative
            // room counts as 0 and goes straight to 6 points.
            const double steps = std::max(1.0, std::ceil((full - full * std::max(0.0, room) / width) / 0.5));
            font.setPointSizeF(std::max(kSmallestMessagePt, full - steps * 0.5));
            shrunk = true;
            width = QFontMetricsF(font).horizontalAdvance(drawn);
        }
        // The first guess may still be too wide, so the size shrinks in half points until the text
        // fits or 6 points is reached.
        while (width > room && font.pointSizeF() > kSmallestMessagePt) {
            font.setPointSizeF(std::max(kSmallestMessagePt, font.pointSizeF() - 0.5));
            width = QFontMetricsF(font).horizontalAdvance(drawn);
        }
        fitting = {asked, drawn, room, font, shrunk};
    }
    const QFont& font = fitting.fitted;
    const bool shrunk = fitting.shrunk;
    // Only a shrunk message replaces the row's tooltip; otherwise the count tooltip set by
    // DrawSymbols stays.
    if (shrunk)
        pic->setToolTip(Meldung);
    const QFontMetricsF metrics(font);
    RowPlanItem item;
    item.kind = RowPlanItem::Message;
    // Centred in the row's height, one pixel up.
    item.pos = QPointF(3, pic->height() / 2.0 - metrics.height() / 2 - 1);
    item.text = Meldung;
    item.drawnText = drawn;
    item.font = font;
    item.color = OleColor::toColor(kGreyText);
    RowPlan plan;
    plan.items.append(item);
    pic->setPlan(std::move(plan));
    // Timer_Timer and MeldungBlink both redraw this text, and they always draw it in the quota
    // row.
    m_lastMessage = Meldung;
    if (Blinken)
        Timer->start();
}

// Zeile 1 redraws the quota row and any other value the PC row, putting the count drawing back in
// place of the message.
void QMB_FormsCounter::MeldungDelete(qint32 Zeile)
{
    if (Zeile == 1)
        redrawKontingent();
    else
        CountPC(m_countPC);
}

// The message flag is cleared only after the rows are redrawn; while it is still set, the first
// DrawSymbols stops a running timer.
void QMB_FormsCounter::MeldungenDelete()
{
    redrawRows();
    m_messageActive = false;
    Timer->stop();
}

// Has no effect unless a message is active. True starts the blinking, and false stops it and
// leaves the message showing steadily in the quota row.
void QMB_FormsCounter::MeldungBlink(bool value)
{
    if (!m_messageActive)
        return;
    if (value) {
        Timer->start();
    } else if (Timer->isActive()) {
        Timer->stop();
        MeldungShow(m_lastMessage, 1, false);
    }
}

// Each tick switches the quota row between the last message and an empty row, so the message shows
// for one second and is gone the next.
void QMB_FormsCounter::Timer_Timer()
{
    if (m_blinkPhase) {
        MeldungShow(m_lastMessage, 1, false);
        m_blinkPhase = false;
    } else {
        picKontingent->clear();
        m_blinkPhase = true;
    }
}
