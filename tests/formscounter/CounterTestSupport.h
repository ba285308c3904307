#pragma once

#include "formscounter/QMB_FormsCounter.h"
#include "formscounter/SymbolRow.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace fvtest {

/// Records every event of a forms counter as text ("MoveToPC(7, 1)") and
/// lets a test answer the by-reference ones as a host would.
class CounterEvents {
public:
    explicit CounterEvents(FormsCounterControl& counter)
    {
        auto* c = &counter;
        QObject::connect(c, &FormsCounterControl::MoveToKontingent, c, [this](qint32 id, qint32 n) {
            events << QStringLiteral("MoveToKontingent(%1, %2)").arg(id).arg(n);
        });
        QObject::connect(c, &FormsCounterControl::MoveToPC, c, [this](qint32 id, qint32& n) {
            events << QStringLiteral("MoveToPC(%1, %2)").arg(id).arg(n);
            if (onMoveToPC)
                onMoveToPC(n);
        });
        QObject::connect(c, &FormsCounterControl::KeyTopClick, c, [this] { events << QStringLiteral("KeyTopClick"); });
        QObject::connect(c, &FormsCounterControl::KeyBottomClick, c,
                         [this] { events << QStringLiteral("KeyBottomClick"); });
        QObject::connect(c, &FormsCounterControl::RefreshKontingentInfo, c, [this](qint32& k) {
            events << QStringLiteral("RefreshKontingentInfo(%1)").arg(k);
            if (onRefresh)
                onRefresh(k);
        });
        QObject::connect(c, &FormsCounterControl::ChangedValues, c, [this](qint32 k, qint32 pc, qint32 code) {
            events << QStringLiteral("ChangedValues(%1, %2, %3)").arg(k).arg(pc).arg(code);
        });
        QObject::connect(c, &FormsCounterControl::ClickPrivatePublic, c, [this](bool on) {
            events << QStringLiteral("ClickPrivatePublic(%1)").arg(on ? QStringLiteral("True") : QStringLiteral("False"));
        });
        QObject::connect(c, &FormsCounterControl::Login, c,
                         [this](const QString& user, const QString& password, qint32 result) {
                             events << QStringLiteral("Login(%1, %2, %3)").arg(user, password).arg(result);
                         });
        QObject::connect(c, &FormsCounterControl::Help, c,
                         [this](qmb_Elements element) { events << QStringLiteral("Help(%1)").arg(qint32(element)); });
    }

    QStringList events;
    std::function<void(qint32&)> onRefresh;
    std::function<void(qint32&)> onMoveToPC;
};

/// A host window with one counter of the main window's size, placed as the
/// main window places it.
struct CounterHost {
    CounterHost()
    {
        host = std::make_unique<QWidget>();
        host->resize(337, 81);
        counter = new QMB_FormsCounter(host.get());
        counter->setGeometry(8, 8, 321, 65);
        // Shown, so that sizes reach the control as they do in the program.
        host->show();
    }
    /// Symbols of 19.5 points with numbers, as the main window draws them.
    void mainWindowSymbols()
    {
        counter->AutoSymbolsSize(false);
        counter->FontSizeSymbols(19.5);
        counter->SymbolNumbers(true);
    }

    std::unique_ptr<QWidget> host;
    QMB_FormsCounter* counter = nullptr;
};

inline int countItems(const RowPlan& plan, RowPlanItem::Kind kind)
{
    int n = 0;
    for (const RowPlanItem& item : plan.items)
        n += item.kind == kind ? 1 : 0;
    return n;
}

/// The texts of a row's message items (normally none or one).
inline QStringList messages(const RowPlan& plan)
{
    QStringList out;
    for (const RowPlanItem& item : plan.items) {
        if (item.kind == RowPlanItem::Message)
            out << item.text;
    }
    return out;
}

} // namespace fvtest
