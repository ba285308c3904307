/*
 * Prints QString, QStringList and QVariant values in GoogleTest messages as readable text: strings
 * quoted, lists bracketed and comma-joined, and variants as their type name followed by the value
 * in parentheses.
 */
#pragma once

// Readable GoogleTest output for Qt values.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.typeName() << '(';
    // A list variant is printed item by item through toString, so items 1 and "a" show as [1, a]
    // inside the parentheses.
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : v.toList())
            parts.append(item.toString());
        *os << '[' << parts.join(QStringLiteral(", ")).toStdString() << ']';
    } else {
        *os << v.toString().toStdString();
    }
    *os << ')';
}
