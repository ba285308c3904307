#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

/// A run-time error with the system's error number, description and source.
/// Thrown where the system lets an error "reach the caller"; the start
/// procedure's fatal-error box and the callers that handle errors catch it.
/// Never thrown out of a Qt slot or event handler.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const QString& description, const QString& source = QString())
        : std::runtime_error(description.toStdString())
        , m_number(number)
        , m_description(description)
        , m_source(source)
    {
    }

    int number() const { return m_number; }
    QString description() const { return m_description; }
    QString source() const { return m_source; }

private:
    int m_number;
    QString m_description;
    QString m_source;
};

/// Error numbers the system's callers compare against.
namespace Err {
inline constexpr int Overflow = 6;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int BadFileName = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
} // namespace Err

} // namespace platform
