#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// The program run that owns a record in a shared store (transfers in
/// flight, outputs in flight): the computer, its boot, the process and the
/// process's start. Several programs, on one computer or on several, may
/// share a data folder; a record is resolved by another program only once
/// its owner is gone, and a process number alone says nothing about another
/// computer nor about a number the system has given again.
struct ProcessOwner {
    /// The computer: 16 bytes of its machine id (a digest of the host name
    /// where there is none).
    QByteArray computer;
    /// The computer's boot: the 16 bytes of the system's boot id.
    QByteArray boot;
    qint32 pid = 0;
    /// The process's start in clock ticks after the boot; 0 when unknown.
    qint64 started = 0;

    bool operator==(const ProcessOwner&) const = default;

    /// This program run.
    static ProcessOwner self();

    /// How another program sees the owner.
    enum class Liveness {
        Self,          ///< this program run
        Alive,         ///< a running program on this computer
        Gone,          ///< no longer running (or left by a run that named no owner)
        OtherComputer, ///< a program of another computer: its state cannot be seen from here
    };
    Liveness liveness() const;
};

/// How long a record of another computer's program is left to that program
/// before any program of the data folder treats it as one of a program that
/// is gone: no print run, PDF output or transfer lasts that long, and the
/// other computer resolves its own records at its next start long before.
constexpr qint64 kOtherComputerStaleSecs = 24 * 3600;

/// Whether a record of |owner| written or last changed at |changed| is
/// another program's to resolve now (it is not when the owner is this run
/// or a live program, nor another computer's for less than
/// kOtherComputerStaleSecs at |now|).
bool ownerIsGone(const ProcessOwner& owner, const QDateTime& changed, const QDateTime& now);
