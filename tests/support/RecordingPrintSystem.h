#pragma once

// A print system that keeps what it was handed instead of printing it.

#include "platform/PrintSystem.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

namespace fvtest {

class RecordingPrintSystem final : public platform::PrintSystem {
public:
    struct Handed {
        platform::PrintRequest request;
        /// The file's bytes as they were when it was handed over.
        QByteArray bytes;
    };

    /// What every request is answered (a job taken gets the next number).
    platform::PrintSubmission answer {platform::PrintSubmission::State::Taken, 0, QString()};
    QList<Handed> handed;

    platform::PrintSubmission submit(const platform::PrintRequest& request) override
    {
        QFile file(request.file);
        handed.append({request, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        platform::PrintSubmission given = answer;
        if (given.state != platform::PrintSubmission::State::NotTaken)
            given.jobId = int(handed.size());
        return given;
    }

    /// The options of the job handed over as "name=value", in order.
    static QStringList optionsOf(const Handed& job)
    {
        QStringList words;
        for (const auto& [name, value] : job.request.options)
            words << QString::fromLatin1(name + '=' + value);
        return words;
    }
};

} // namespace fvtest
