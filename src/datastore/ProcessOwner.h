#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

/// The program run that owns a record in a shared store (transfers in
/// flight, outputs in flight): the computer (its machine id and host name),
/// its boot (id and start), the process and the process's start. Several
/// programs, on one computer or on several, may share a data folder; a
/// record is resolved by another program only once its owner is gone, and a
/// process number alone says nothing about another computer nor about a
/// number the system has given again.
///
/// Before its first record is written, a run makes its heartbeat file in
/// the data folder ("Fvs/Programme") and sets its time anew every few
/// seconds while it runs (`FileHeartbeat`). A run of another computer, or
/// of another boot of this one, is judged by that file's age on the
/// folder's own file system, never by the clock of the computer that wrote
/// the record: a copied installation (the same machine id) and a clock a
/// day behind are judged as what they are.
struct ProcessOwner {
    /// The length of the machine id and of the boot id.
    static constexpr int IdBytes = 16;
    /// The most bytes of the host name (UTF-8) the computer field holds.
    static constexpr int MaxHostBytes = 200;

    /// 16 bytes of the machine id (a digest of the host name where there is none).
    QByteArray computer;
    /// The host name; empty for records written before it was noted.
    QString host;
    /// The 16 bytes of the system's boot id.
    QByteArray boot;
    /// The boot's start in seconds since the epoch; 0 for records of runs
    /// that kept no heartbeat (judged by the record's time then), -1 where the
    /// boot's start could not be read.
    qint64 bootTime = 0;
    qint32 pid = 0;
    /// The process's start in clock ticks after the boot; 0 when unknown.
    qint64 started = 0;

    bool operator==(const ProcessOwner&) const = default;

    /// This program run.
    static ProcessOwner self();

    /// The computer and the boot as the stores keep them: the machine id
    /// followed by the host name, and the boot id followed by the boot's
    /// start (8 bytes). Fields of records written before name and start were
    /// noted hold the ids alone and read as such. setFields returns false
    /// for fields this layout could not have written (a host name that is no
    /// UTF-8 or longer than MaxHostBytes, a boot's start of 0 beside its id):
    /// they would be written back as other bytes, naming another heartbeat,
    /// so the caller refuses the record.
    QByteArray computerField() const;
    QByteArray bootField() const;
    [[nodiscard]] bool setFields(const QByteArray& computerField, const QByteArray& bootField);

    /// Whether |other| names the same computer (a host name unknown on one
    /// side does not tell two apart).
    bool sameComputer(const ProcessOwner& other) const;

    /// How another program sees the owner.
    enum class Liveness {
        Self,          ///< this program run
        Alive,         ///< a running program of this boot of this computer
        Gone,          ///< no longer running (or left by a run that named no owner)
        OtherComputer, ///< a program of another computer or boot: judged by its heartbeat
        /// A process of this boot this program cannot look at (not permitted,
        /// hidden from /proc, in another PID namespace): judged by its
        /// heartbeat, never taken for gone for want of evidence.
        Unseen,
    };
    Liveness liveness() const;

    /// The heartbeat file of the run in the current data folder.
    QString heartbeatFile() const;

    /// How long this boot has run, on its own clock (a suspend counts; no
    /// setting of a clock moves it): whether an earlier boot's run beat since
    /// this boot began is judged by it, never by the wall clock.
    static qint64 sinceThisBootBeganMs();

    /// Makes this run's heartbeat file in the current data folder and beats
    /// it from now on; false (nothing may name this run then) when it could
    /// not be made, with the write's error number in *error when given.
    /// Cheap after the first call for a folder.
    static bool beatHere(int* error = nullptr);

    /// Removes the heartbeat files (and probes) of the data folder whose
    /// owners have been silent for kOtherComputerStaleSecs: no record is left
    /// to them any more. Looks at `platform::FolderSweep::MostEntries`
    /// entries at most; a later call goes on where this one stopped. Returns
    /// how many went.
    static int removeSilentHeartbeats();

    /// What this program can see of a process of its own boot: whether
    /// kill(pid, 0) finds it, and its start from /proc (nothing when
    /// /proc/<pid> cannot be read).
    struct Inspection {
        enum class Signal { Exists,
                            NoSuchProcess,
                            NotPermitted };
        Signal signal = Signal::NoSuchProcess;
        std::optional<qint64> started;
    };
};

/// How long a run of another computer or boot may be silent (its heartbeat
/// file's time not set anew) before its records are another program's to
/// resolve. Far above the heartbeat's interval: a folder that answers late
/// for a while, or a computer busy for minutes, keeps its records.
constexpr qint64 kSilentOwnerStaleSecs = 10 * 60;

/// How long a record of another computer's run that kept no heartbeat (an
/// earlier version of the program) is left to it: its store untouched that
/// long by the folder's clock. No print run, PDF output or transfer lasts
/// that long. Also how long temporary and heartbeat files of other computers
/// are kept.
constexpr qint64 kOtherComputerStaleSecs = 24 * 3600;

/// Whether a record of |owner| in the store |storeFile| is another program's
/// to resolve now: the owner is gone, or is of another computer or boot and
/// its heartbeat silent for kSilentOwnerStaleSecs, or is an earlier boot of
/// this computer silent since this boot began. Where the owner kept no
/// heartbeat (a run that kept none, or something else than a file stands at
/// its heartbeat's name: a link, a folder) the silence is the record's own:
/// |storeFile| untouched for kOtherComputerStaleSecs, or kSilentOwnerStaleSecs,
/// by the folder's clock (the record is no younger than the store's last
/// write). No clock of a computer decides: the record's time is the writing
/// computer's.
bool ownerIsGone(const ProcessOwner& owner, const QString& storeFile);

/// The same for callers that still pass the record's time and this
/// computer's clock: neither decides anything.
inline bool ownerIsGone(const ProcessOwner& owner, const QDateTime& /*changed*/, const QDateTime& /*now*/,
                        const QString& storeFile)
{
    return ownerIsGone(owner, storeFile);
}
