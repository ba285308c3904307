/*
 * Checks the geometry of a shown window as a user would meet it, and returns any problems it finds
 * as readable lines. The checks cover controls that overlap or leave their container's room,
 * labels and button captions larger than their space, squashed input boxes, a title bar too narrow
 * for its title, a frame off the available screen area, buttons whose centre a click misses, and
 * widgets that move when the pointer hovers another. Each check returns a QStringList that is
 * empty when it finds nothing, and layoutProblems joins them all. draws decides which widgets
 * count as visible content, describe formats every widget a message names, and compound with
 * innerPart keeps the inner pieces of Qt's composite controls out of the checks. Only movedByHover
 * changes state: it moves the pointer through the window system and processes events.
 */
#include "support/LayoutChecks.h"

#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

namespace fvtest {
namespace {

// Qt's compound controls place their inner parts themselves: those parts are
// the control's business, not the window's layout.
bool compound(QWidget* w)
{
    // Any of these classes counts, including every button and label, so innerPart also treats the
    // children of a label or button as inner parts.
    return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w)
        || qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
        || qobject_cast<QLabel*>(w) || qobject_cast<QProgressBar*>(w);
}

// Inside a compound control or a scrolled area's contents.
bool innerPart(QWidget* w, QWidget* window)
{
    // Walks up from the parent and stops below the window's own parent, so the window itself is
    // still tested. The first compound ancestor decides, so a line edit inside a spin box gets
    // true at the spin box.
    for (QWidget* p = w->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget()) {
        if (compound(p))
            return true;
        // A nested top-level ends the walk, because what lies beyond it belongs to another window.
        if (p->isWindow())
            break;
    }
    return false;
}

QString plainCaption(QString text)
{
    // "&&" shows one ampersand, a single "&" marks the access key and shows nothing.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Single '&' markers are dropped only after the doubled ones are parked as \x01. Example:
    // "Save && &Quit" becomes "Save \x01 Quit" and then "Save & Quit".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Measures each '\n'-separated line on its own, so a two-line text needs the width of its longer
// line. An empty text gives 0.
int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void settle()
{
    // Three passes let events posted while earlier ones were handled be handled too, before any
    // geometry is read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QList<QWidget*> visibleWidgets(QWidget* window)
{
    QList<QWidget*> all;
    // Collects descendants at any depth but leaves out other top-levels. Visibility is judged
    // relative to the window, so a widget counts when it would show whenever the window does.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(window))
            all << w;
    return all;
}

} // namespace

bool draws(QWidget* w)
{
    // Standard input and display controls always count as drawing, whatever their content.
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)
        || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QProgressBar*>(w)
        || qobject_cast<QTabBar*>(w))
        return true;
    // A label counts only when it has a text, a pixmap or a movie.
    if (auto* l = qobject_cast<QLabel*>(w))
        return !l->text().isEmpty() || !l->pixmap().isNull() || l->movie();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return !g->title().isEmpty();
    // Any other widget counts only when its class name is one of these two exactly. Plain
    // containers fall through to false.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return cls == QLatin1String("QMB_FormsCounter") || cls == QLatin1String("QMBPublic");
}

QString describe(QWidget* w)
{
    QString text;
    // Takes a label's text, a button's text (or its tooltip when the text is empty), or a group
    // box's title. Other widgets get an empty text.
    if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        text = g->title();
    // Texts over 60 characters are cut to 57 and get "..." appended, so they stay at 60.
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    // Example: a push button named ok reads QPushButton ok "OK" [10,20 80x24], with the position
    // in its parent's coordinates.
    return QStringLiteral("%1 %2 \"%3\" [%4,%5 %6x%7]")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// The room inside a group box's frame, below its title: what lies over the
// frame's line or the title is drawn across them.
static QRect roomOf(QWidget* pane)
{
    auto* box = qobject_cast<QGroupBox*>(pane);
    // Any widget other than a group box offers its whole rect.
    if (!box)
        return pane->rect();
    // The option is filled from the box's own title, alignment, checkability and flatness, so the
    // style computes the contents rect for this box's look.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame;
    // The label and check box sub-controls are requested only when the box has them.
    if (!box->title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box);
}

// Compares only the pane's direct children. Deeper containers are reached by overlapsInWindow
// calling this for each of them.
QStringList overlaps(QWidget* pane)
{
    QList<QWidget*> parts;
    for (QObject* o : pane->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(pane) && draws(w))
            parts << w;
    QStringList found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A part must lie wholly inside the room, so a part reaching one pixel into a group box's
        // title counts as outside.
        if (const QRect room = roomOf(pane); !room.contains(parts[i]->geometry()))
            found << QStringLiteral("outside %1 [%2,%3 %4x%5]: %6")
                         .arg(pane->objectName())
                         .arg(room.x())
                         .arg(room.y())
                         .arg(room.width())
                         .arg(room.height())
                         .arg(describe(parts[i]));
        // Each unordered pair is checked once because j starts after i. Four parts give six tests,
        // and each overlap is reported once.
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (parts[i]->geometry().intersects(parts[j]->geometry()))
                found << describe(parts[i]) + QStringLiteral(" over ") + describe(parts[j]);
    }
    return found;
}

QStringList overlapsInWindow(QWidget* window)
{
    // Starts with the window's own children, then repeats for every visible descendant that is
    // neither a compound control nor inside one.
    QStringList found = overlaps(window);
    for (QWidget* w : visibleWidgets(window))
        if (!compound(w) && !innerPart(w, window))
            found << overlaps(w);
    return found;
}

QStringList clippedTexts(QWidget* root)
{
    QStringList found;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        // Word-wrapped labels are left to clippedWrappedTexts. Rich text is skipped because its
        // laid-out size does not follow from plain font metrics.
        if (!l->isVisibleTo(root) || l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText)
            continue;
        // AutoText labels whose text Qt takes as rich text are skipped for the same reason.
        if (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()))
            continue;
        const QFontMetrics metrics(l->font());
        // The room is the contents rect less the label's margin on all four sides.
        const QRect room = l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        // A label with a buddy shows its access key underlined, not as "&".
        const QString text = l->buddy() ? plainCaption(l->text()) : l->text();
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        const int wide = widestLine(metrics, text);
        if (wide > room.width() || metrics.height() * lines > room.height() + (lines - 1) * metrics.leading())
            found << describe(l) + QStringLiteral(" needs %1x%2").arg(wide).arg(metrics.height() * lines);
    }
    return found;
}

QStringList clippedWrappedTexts(QWidget* root)
{
    QStringList found;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        // A word-wrapped label that has not yet been given any width has nothing to measure at, so
        // it is skipped.
        if (!l->isVisibleTo(root) || l->text().isEmpty() || !l->wordWrap() || l->width() <= 0)
            continue;
        // The height its lines take at the width it got, frame and margins included.
        const int needed = l->heightForWidth(l->width());
        // Only too little height is reported; spare height passes.
        if (needed > l->height())
            found << describe(l) + QStringLiteral(" needs %1 high at its width").arg(needed);
    }
    return found;
}

QStringList clippedButtonTexts(QWidget* root)
{
    QStringList found;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        // Buttons with no text and buttons inside compound controls, such as a spin box's arrows,
        // are skipped.
        if (!b->isVisibleTo(root) || b->text().isEmpty() || innerPart(b, root->window()))
            continue;
        const QFontMetrics metrics(b->font());
        const QString caption = plainCaption(b->text());
        const int lines = int(caption.count(QLatin1Char('\n'))) + 1;
        int needWidth = widestLine(metrics, caption);
        const int needHeight = metrics.height() * lines;
        // An icon adds its icon width plus 4 pixels.
        if (!b->icon().isNull())
            needWidth += b->iconSize().width() + 4;
        // Check boxes and radio buttons add their own kind of indicator width and label spacing.
        // Other buttons add twice the frame width, so a 60-pixel caption with frame width 2 needs
        // 64.
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
            const bool check = qobject_cast<QCheckBox*>(b);
            needWidth += b->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                 nullptr, b)
                + b->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                          nullptr, b);
        } else {
            // The frame and the margin the style draws around a button's caption.
            needWidth += 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        }
        // Height is compared against the text lines alone, without any frame.
        if (needWidth > b->width() || needHeight > b->height())
            found << describe(b) + QStringLiteral(" needs %1x%2").arg(needWidth).arg(needHeight);
    }
    return found;
}

QStringList squashedControls(QWidget* root)
{
    QStringList found;
    for (QWidget* w : visibleWidgets(root)) {
        if (innerPart(w, root->window()))
            continue;
        // Only spin boxes, combo boxes and line edits are judged.
        if (!qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w))
            continue;
        // A box must show one line of its text inside its frame; a spin box
        // its arrows as well.
        QSize least(0, w->fontMetrics().height() + 2);
        // expandedTo takes the larger value in each dimension, so a spin box's minimum size hint
        // can raise both.
        if (qobject_cast<QAbstractSpinBox*>(w))
            least = least.expandedTo(w->minimumSizeHint());
        if (w->width() < least.width() || w->height() < least.height())
            found << describe(w) + QStringLiteral(" needs at least %1x%2").arg(least.width()).arg(least.height());
    }
    return found;
}

QStringList clippedTitle(QWidget* window)
{
    // A frameless window has no title bar, and an untitled one shows nothing in it, so both pass.
    if (window->windowFlags() & Qt::FramelessWindowHint || window->windowTitle().isEmpty())
        return {};
    const int needed = platform::titleBarWidth(*window);
    // A window exactly as wide as needed passes.
    if (window->width() >= needed)
        return {};
    return {QStringLiteral("title \"%1\" needs a window %2 wide, it is %3")
                .arg(window->windowTitle())
                .arg(needed)
                .arg(window->width())};
}

QStringList outsideScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    // A window without a screen is reported rather than passed.
    if (!screen)
        return {QStringLiteral("no screen: ") + describe(window)};
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // The frame geometry includes the window decoration, so the whole outer window must lie within
    // the screen area the system leaves free.
    if (area.contains(frame))
        return {};
    return {QStringLiteral("window [%1,%2 %3x%4] outside the screen's %5x%6")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(area.width())
                .arg(area.height())};
}

QStringList missedClicks(QWidget* window)
{
    QStringList found;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isWindow() || !b->isVisibleTo(window) || innerPart(b, window))
            continue;
        // The centre is in the button's own coordinates and is mapped to the window's for childAt.
        const QPoint centre = b->rect().center();
        // A centre that is clipped away, for example scrolled out of a viewport, is skipped rather
        // than counted as missed.
        if (!b->visibleRegion().contains(centre))
            continue;
        QWidget* hit = window->childAt(b->mapTo(window, centre));
        // childAt gives the topmost child under the point. A hit on the button or on one of its
        // own children counts as hitting it, and a null hit is reported as "nothing".
        if (hit != b && !b->isAncestorOf(hit))
            found << describe(b) + QStringLiteral(" hit ") + (hit ? describe(hit) : QStringLiteral("nothing"));
    }
    return found;
}

QStringList movedByHover(QWidget* window)
{
    // Maps each visible widget to its rect in window coordinates, plus the window's own size. A
    // widget moved inside a parent that stays put is therefore caught too.
    auto places = [window] {
        QMap<QWidget*, QRect> map;
        map.insert(window, QRect(QPoint(), window->size()));
        for (QWidget* w : visibleWidgets(window))
            map.insert(w, QRect(w->mapTo(window, QPoint()), w->size()));
        return map;
    };
    QStringList found;
    // Guarded pointers are used because hovering one control may destroy another before its turn.
    // A destroyed control reads as null and is skipped.
    QList<QPointer<QWidget>> controls;
    for (QWidget* w : visibleWidgets(window))
        if (draws(w) && !innerPart(w, window))
            controls << w;
    // Through the window system, as a pointer moves: QTest's move of a widget
    // only sets the cursor, and the headless screen sends no widget the
    // Enter and MouseMove events that hovering gives.
    QWindow* handle = window->windowHandle();
    if (!handle)
        return {QStringLiteral("no window to point into: ") + describe(window)};
    // Parks the pointer in the corner first, so each measurement starts from a known pointer
    // position.
    QTest::mouseMove(handle, QPoint(1, 1));
    settle();
    for (const QPointer<QWidget>& control : controls) {
        if (!control || !control->isVisibleTo(window))
            continue;
        // Places are taken afresh before each move, so a widget moved by an earlier hover and left
        // there is not blamed on this control.
        const QMap<QWidget*, QRect> before = places();
        QTest::mouseMove(handle, control->mapTo(window, control->rect().center()));
        settle();
        const QMap<QWidget*, QRect> after = places();
        for (auto it = before.begin(); it != before.end(); ++it) {
            // The hovered control and its own children may change, and widgets gone after the move
            // are skipped. Only changed widgets that draw are reported.
            if (it.key() == control || control->isAncestorOf(it.key()) || !after.contains(it.key()))
                continue;
            if (after.value(it.key()) != it.value() && draws(it.key()))
                found << QStringLiteral("pointing at %1 moves %2 to [%3,%4 %5x%6]")
                             .arg(describe(control), describe(it.key()))
                             .arg(after.value(it.key()).x())
                             .arg(after.value(it.key()).y())
                             .arg(after.value(it.key()).width())
                             .arg(after.value(it.key()).height());
        }
        // The window's entry starts at 0,0, so only its size is compared.
        if (after.value(window) != before.value(window))
            found << QStringLiteral("pointing at %1 resizes the window").arg(describe(control));
    }
    return found;
}

QStringList layoutProblems(QWidget* window)
{
    QStringList found;
    // The operands of << run left to right, so movedByHover moves the pointer only after every
    // geometry-only check has read the window untouched.
    found << outsideScreen(window) << clippedTitle(window) << overlapsInWindow(window) << clippedTexts(window) << clippedWrappedTexts(window)
          << clippedButtonTexts(window)
          << squashedControls(window) << missedClicks(window) << movedByHover(window);
    return found;
}

} // namespace fvtest
