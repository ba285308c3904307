#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace modHTTP {
struct RequestAnswer;
}

/// The quota check the program makes by itself as a form is shown (the
/// setting "AutoRequestContingent"): one request for the logged-in user's
/// purchase list that nothing waits for, so the window and the shown form stay
/// the user's while the server takes its time; meanwhile the counter's quota
/// row says that the quota is being asked. The answer is shown in the counter
/// when it comes, and only while the form and the user it was asked for are
/// still the shown form and the logged-in user and no other request went to
/// the server since (a move, an order or a login sent then tells the counter
/// itself what it changed). A check that fails says so in the counter's quota
/// row, never by a box: the user may be typing in the form.
class QuotaCheck final : public QObject {
public:
    explicit QuotaCheck(QObject* parent = nullptr);

    /// Asks the server for the quota of form `formId` for the logged-in user;
    /// a check still out is given up. False when nothing was asked: no form,
    /// nobody logged in, or a server address that is not https.
    bool start(qint32 formId);
    /// True from `start` until the answer was taken or given up.
    bool running() const { return !m_asking.isNull(); }

private:
    void take(const modHTTP::RequestAnswer& answer);

    /// The receiver of the request out; it goes when the check is given up.
    QPointer<QObject> m_asking;
    qint32 m_formId = 0;
    QString m_user;
    quint64 m_sentAt = 0;
};
