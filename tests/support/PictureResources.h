#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace fvtest {

/// One picture of a resource file: its number and its file bytes.
struct ResourcePicture {
    QString number;
    QByteArray bytes;
};

/// Writes an issuer's picture resource file: a container of one part per
/// picture (itself a container of the number's data collection and the
/// picture's bytes), encrypted with `key`. False when a step fails.
bool writePictureResourceFile(const QString& path, const QList<ResourcePicture>& pictures, const QString& key);

/// Our own logo drawings as PNG bytes: 1 a wide band, 2 a taller mark.
QByteArray drawnLogo(int number);

} // namespace fvtest
