#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace fvtest {

/// A mail file as a reader's mail program takes it apart: the header fields
/// (unfolded, by lower-case name, encoded words decoded), the body decoded by
/// its transfer encoding and character set, and every rule of the message
/// format the file breaks.
struct ParsedMail {
    QMap<QString, QString> headers;
    QString charset;
    QString body;
    QStringList problems;
};

ParsedMail parseMail(const QByteArray& bytes);

} // namespace fvtest
