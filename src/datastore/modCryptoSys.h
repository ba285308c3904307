#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/// The data cipher: single DES in ECB mode for whole files and for texts kept
/// as hexadecimal digits. Every data file of the program and a few stored
/// texts go through here, so the byte layout is fixed:
///
/// - key: the first 8 Windows-1252 bytes of the key text, used as they are
///   (DES ignores the parity bits; weak keys are used like any other);
/// - padding: n plain bytes get p = 8 - n % 8 bytes (1..8) of value p, so a
///   length that is a multiple of 8 gets a whole block of 8;
/// - hexadecimal texts: two digits per byte, upper case on writing, either
///   case on reading.
///
/// Texts are Windows-1252: a character outside that code page becomes "?".
namespace modCryptoSys {

/// Status of the cipher functions. 0 is success; callers test against 0 and
/// may tell the causes apart by these values.
enum Status : int {
    Ok = 0,
    /// The source is missing or cannot be read to its end.
    SourceUnreadable = 1,
    /// The target cannot be written; nothing was written.
    TargetUnwritable = 2,
    /// Encrypted input that is empty or not made of whole 8-byte blocks.
    BadLength = 3,
    /// The last block of a decrypted file does not end in valid padding.
    BadPadding = 4,
    /// The key text has fewer than 8 characters.
    KeyTooShort = 5,
    /// A hexadecimal input with other characters or not whole blocks of 16 digits.
    BadHexText = 6,
    /// The target cannot be written because the disk is full; nothing was written.
    TargetDiskFull = 7,
};

/// target = encryption of source. Streams in blocks; the target appears only
/// when the whole encryption succeeded (an existing target is replaced then
/// and left alone otherwise). source and target may be the same file.
int EncryptFile(const QString& source, const QString& target, const QString& key);
/// target = decryption of source, padding checked; like EncryptFile, a failure
/// (BadLength, BadPadding, ...) writes no target.
int DecryptFile(const QString& source, const QString& target, const QString& key);
/// DecryptFile for a work file that is read back and removed by the same run:
/// the target is not forced to the disk (a crash loses nothing the source does
/// not still hold). Never for a file that must outlive the run.
int DecryptToWorkFile(const QString& source, const QString& target, const QString& key);

/// out = the encrypted hexadecimal text of plain (upper case, a multiple of 16
/// digits); out is "" when the status is not 0.
int EncryptHexString(const QString& plain, QString& out, const QString& key);
/// out = the plain text of an encrypted hexadecimal text. The padding is taken
/// off by the last byte alone: a value of 1..8 removes that many bytes, a larger
/// one removes nothing. "" gives "" with status 0; out is "" on a failure.
int DecryptHexString(const QString& hex, QString& out, const QString& key);

/// Hexadecimal text (upper case, two digits per byte) of the text's bytes.
QString TextToHex(const QString& text);
/// One character per digit pair; "" when any character is not a hexadecimal
/// digit. A lone last digit is ignored.
QString HexToText(const QString& hex);
/// bytes = the Windows-1252 bytes of text; returns their number.
int TextToBytes(const QString& text, QByteArray& bytes);
/// The Windows-1252 bytes of text.
QByteArray TextToBytes(const QString& text);
/// The text of Windows-1252 bytes.
QString BytesToText(const QByteArray& bytes);
/// hex with the padding digits for blockSize appended ("01".."08" for 8).
QString PadHex(const QString& hex, int blockSize = 8);
/// hex without the padding digits that its last digit pair announces; a
/// value above blockSize (or no digits) removes nothing.
QString UnpadHex(const QString& hex, int blockSize = 8);
/// True when every character is a hexadecimal digit (also for "").
bool IsHexText(const QString& text);

/// Replaces the file by its encryption. The result is written beside it and
/// renamed over it, so on any failure the file stays as it was. finished, when
/// given, is called afterwards whatever the status (the caller's own event:
/// the cipher knows nothing of who listens).
int EncryptFileInPlace(const QString& fileName, const QString& key,
                       const std::function<void()>& finished = {});
/// Replaces the file by its decryption; on any failure the file stays as it
/// was. The decryption is a plain copy, which the program keeps only for the
/// run (DecryptToWorkFile): it is not forced to the disk.
int DecryptFileInPlace(const QString& fileName, const QString& key,
                       const std::function<void()>& finished = {});

} // namespace modCryptoSys
