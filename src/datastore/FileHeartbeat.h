#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Signs of life through a file's modification time on a folder that
/// several computers may share. Whether a process runs can only be seen on
/// its own computer, and the clocks of the computers sharing a folder may
/// differ by hours: another computer's program is judged alive by how long
/// ago it last set the time of its file, both times taken from the folder's
/// file system.
namespace FileHeartbeat {

constexpr int DefaultIntervalMs = 5000;

/// Sets the time of |file| anew every interval from now on, on a thread of
/// its own (a modal wait or a long step lets no events run), until `stop`.
/// A file that is gone while its folder stays is made again.
void beat(const QByteArray& file);
void stop(const QByteArray& file);
/// Ends the beating thread and returns once it is joined; the files keep
/// their times and their names, and the next `beat` begins the thread anew.
/// The run ends it before the application object goes; a process that makes
/// no run ends it with its static objects.
void end();

/// How long ago |file|'s time was last set, by the clock of the file system
/// that holds it: a file written beside it now gives that clock, less any
/// step forward of that clock since a program of this boot first looked at
/// it (`ComputerMemory::folderClockStepMs`: a clock set forward is no time
/// passed, and a program silent that long is not taken for gone). Unknown
/// (nullopt) when the probe could not be written; `missing` when there is no
/// such file; `notAFile` (and no age) when something else stands at its name
/// (a link, a folder): its times are not the file's.
struct Age {
    bool missing = false;
    std::optional<qint64> ms;
    bool notAFile = false;
};
Age ageOf(const QString& file);

/// The time a file written beside |besideFile| now gets from its file
/// system, in ms since the epoch (`SafeFile::fileSystemNowMs`); nullopt when
/// nothing could be written there.
std::optional<qint64> fileSystemNowMs(const QString& besideFile);

/// Takes the pace of the beats from the run (`StoreSwitches`, which tests
/// change) and lets a beat waiting under the old pace go on under the new.
void paceChanged();

} // namespace FileHeartbeat
