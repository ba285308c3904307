#pragma once
// The order dialog against the test server: anna logged in, form 12 ("A-1")
// of publisher 1 open in a main window stand-in with a forms counter.

#include "ClientFixture.h"

#include "clientui/LoginState.h"
#include "clientui/frmOrder.h"
#include "datastore/CopyBooking.h"
#include "datastore/FormCounterList.h"
#include "datastore/StoreTables.h"
#include "formscounter/FormsCounterPlaceholder.h"
#include "platform/AtomicFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

namespace fvtest {

class OrderSurface : public LoginSurface {
public:
    explicit OrderSurface(LoginState* login) : LoginSurface(login), counter(new FormsCounterPlaceholder) {}
    ~OrderSurface() override { delete counter; }
    qint32 CurrentFormID() const override { return shownId; }
    qint32 CurrentPublisherId() const override { return shownPublisher; }
    QString CurrentFormNumber() const override { return shownNumber; }
    QString lblFNummer() const override { return shownNumber; }
    QString lblVerlag() const override { return QStringLiteral("Verlag Eins"); }
    QString lblBezeichnung() const override { return QStringLiteral("Formular A-1"); }
    QString lblEP() const override { return QStringLiteral("12,50 €"); }
    FormsCounterControl* FormsCounter() const override { return counter; }
    void DecideCommandsAgain() override { ++decideAgain; }
    FormFileHeader CurrentFormHeader() const override { return header; }
    FormsCounterPlaceholder* counter;
    /// The open form: a paid one unless a test says otherwise.
    FormFileHeader header = [] {
        FormFileHeader h;
        h.FormId = 12;
        h.Price = 1250;
        return h;
    }();
    /// How often the dialog asked the window to decide its commands again.
    int decideAgain = 0;
    /// The form the window shows: form 12 ("A-1") of publisher 1 unless a
    /// test shows another one (as a click in the forms list would).
    qint32 shownId = 12;
    qint32 shownPublisher = 1;
    QString shownNumber = QStringLiteral("A-1");
    void showOther()
    {
        shownId = 11;
        shownNumber = QStringLiteral("Z-9");
        header.FormId = 11;
        header.Price = 100;
    }
};

class OrderTest : public ClientTest {
protected:
    static constexpr qint32 kForm = 12;
    static constexpr qint32 kAnna = 501;
    /// Bytes a full disk still takes: a transfer record or two, never a store.
    static constexpr qint64 kRecordRoom = 176;

    void SetUp() override
    {
        ClientTest::SetUp();
        server().reseed();
        CopyBooking::Reset();
        surfaceScope.reset();
        orderSurface = std::make_unique<OrderSurface>(login);
        surfaceScope = std::make_unique<LoginSurfaceRoles>(orderSurface.get());
        UserRecord anna = UserRecord::empty();
        anna.UserID = kAnna;
        anna.FirstName = QStringLiteral("Anna");
        anna.LastName = QStringLiteral("Muster");
        anna.UserName = QStringLiteral("anna");
        anna.AccountStatus = 100;
        StoreTables::SetUsersForTest({anna});
        StoreTables::SetCurrentUserID(kAnna);
        modFileOperations::SaveUserData(anna, false);
        StoreTables::SetCurrentUser(anna);
        StoreTables::SetFormsStockForTest(FormCounterList());
        ASSERT_TRUE(modFileOperations::SaveFormsData());
        LoginState::SetLoginUserName(QStringLiteral("anna"));
        modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
        // Logged in now, as a login leaves it: the login holds for its validity.
        LoginState::RenewLoginTime();
        LoginState::SetAccountStatus(100);
        // The installation's key exists before any run (a run under a full disk could not make it).
        modFileOperations::LoadKundenKey();
    }
    void TearDown() override
    {
        flushDeletes();
        CopyBooking::Reset();
        surfaceScope.reset();
        orderSurface.reset();
        StoreTables::SetFormsStockForTest(FormCounterList());
        ClientTest::TearDown();
    }

    /// Purchase 9 of the seed emptied (its copies loaded before, so on this
    /// PC), then one purchase per entry with that many copies in the quota.
    void arrangeQuota(const QList<qint32>& quotas)
    {
        sendAsAnna(5, QStringLiteral("&ID_Umsatz=9&LoadAnzahl=1&Kunden_Key=k"));
        for (qint32 q : quotas)
            sendAsAnna(4, QStringLiteral("&ID_Formular=12&Anzahl=%1&Kunden_Key=k&ID_Verlag=1").arg(q));
        // What the server delivered so far lies on this PC.
        CopyBooking::Book(CopyBooking::List::Own, kForm, [d = serverDelivered()](FormCounterRecord& r) { r.PCCount = d; });
        server().reset();
        scriptDocumentStatus(100);
    }
    void sendAsAnna(qint32 kind, const QString& rest)
    {
        QPointer<Receiver> r = new Receiver;
        EXPECT_FALSE(send(r, kind, annaParams() + rest).failed()) << kind;
        delete r.data();
    }
    /// A document-status answer for the next activation (form 12 of that
    /// status and version; other records before it).
    void scriptDocumentStatus(qint32 status, qint32 version = 0, bool withForm = true)
    {
        QString data = QStringLiteral("11|1|Z-9|1|Anderes|x|1.00||||||1|||100;");
        if (withForm)
            data += QStringLiteral("12|1|A-1|%1|Formular A-1|Info|12.50||||||1|||%2;").arg(version).arg(status);
        server().scriptNext(QStringLiteral("14"), QStringLiteral("raw"),
                            modHTTP::GetExpectedAnswerToken(14) + QLatin1Char(';') + data);
    }

    /// Copies of form 12 the server has delivered to anna: bought less those
    /// left in the quota, over her purchases.
    qint32 serverDelivered()
    {
        qint32 sum = 0;
        for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value(QStringLiteral("user")).toString() == QLatin1String("anna")
                && p.value(QStringLiteral("form")).toInt() == kForm)
                sum += p.value(QStringLiteral("bought")).toInt() - p.value(QStringLiteral("quota")).toInt();
        }
        return sum;
    }
    /// The id of the server's purchase of form 12 whose |field| ("quota",
    /// "bought") holds |value|; 0 when there is none.
    qint32 purchaseWhere(const QString& field, qint32 value)
    {
        for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value(QStringLiteral("form")).toInt() == kForm && p.value(field).toInt() == value)
                return p.value(QStringLiteral("id")).toInt();
        }
        return 0;
    }
    qint32 serverQuota()
    {
        qint32 sum = 0;
        for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value(QStringLiteral("user")).toString() == QLatin1String("anna")
                && p.value(QStringLiteral("form")).toInt() == kForm)
                sum += p.value(QStringLiteral("quota")).toInt();
        }
        return sum;
    }
    /// Paid copies of form 12 on this PC, in memory: every user's list and the stock.
    static qint32 localPaid()
    {
        qint32 sum = 0;
        auto add = [&sum](const FormCounterList& list) {
            for (const FormCounterRecord& r : list.Items) {
                if (r.FormID == kForm)
                    sum += r.PCCount;
            }
        };
        for (const UserRecord& u : Users())
            add(u.FormCounters);
        add(FormsStock());
        return sum;
    }
    /// The same as the files hold it (read back; memory restored afterwards).
    static qint32 filesPaid()
    {
        const QList<UserRecord> users = Users();
        const FormCounterList stock = FormsStock();
        modFileOperations::LoadUserData();
        modFileOperations::LoadFormsData();
        const qint32 sum = localPaid();
        StoreTables::SetUsersForTest(users);
        StoreTables::SetFormsStockForTest(stock);
        return sum;
    }
    static qint32 ownPaid()
    {
        const std::optional<FormCounterRecord> r = CopyBooking::Find(CopyBooking::List::Own, kForm);
        return r ? r->PCCount : 0;
    }
    static qint32 stockPaid()
    {
        const std::optional<FormCounterRecord> r = CopyBooking::Find(CopyBooking::List::Shared, kForm);
        return r ? r->PCCount : 0;
    }

    /// Kinds 4 and 5 as the server saw them: "5:3" loads 3, "4:2" buys 2.
    QStringList orderRequests()
    {
        QStringList out;
        const QString load = QString::fromLatin1(RequestKinds::info(5)->page).remove(QLatin1Char('?'));
        const QString buy = QString::fromLatin1(RequestKinds::info(4)->page).remove(QLatin1Char('?'));
        for (const QJsonValue& v : server().requests()) {
            const QJsonObject o = v.toObject();
            const QString path = o.value(QStringLiteral("path")).toString();
            const QJsonObject p = o.value(QStringLiteral("params")).toObject();
            if (path.endsWith(load))
                out << QStringLiteral("5:") + p.value(QStringLiteral("LoadAnzahl")).toString();
            else if (path.endsWith(buy))
                out << QStringLiteral("4:") + p.value(QStringLiteral("Anzahl")).toString();
        }
        return out;
    }
    int countOfKind(qint32 kind) { return int(requestsOfKind(kind).size()); }

    /// The dialog made and activated as a shown dialog would be.
    QPointer<frmOrder> openDialog()
    {
        QPointer<frmOrder> d = new frmOrder;
        d->Form_Activate();
        return d;
    }
    /// Quantity typed, delivery chosen, notice ticked, sent.
    void order(frmOrder* d, qint32 quantity, bool toQuota = false, bool shared = false)
    {
        d->txAnzahl()->setText(QString::number(quantity));
        d->optKontingent(toQuota ? 1 : 0)->setChecked(true);
        d->chkOeffentlich()->setChecked(shared);
        d->chkWiderruf()->click();
        d->cmdSend_Click();
    }
    /// Lines of the activity log of `code` ("0086|...").
    static QStringList logOf(int code)
    {
        QStringList out;
        const QString prefix = QStringLiteral("%1|").arg(code, 4, 10, QLatin1Char('0'));
        for (const QString& l : logLines()) {
            if (l.startsWith(prefix))
                out << l;
        }
        return out;
    }
    QStringList boxTitles() const
    {
        QStringList out;
        for (const platform::PromptRequest& r : prompt->shown())
            out << r.title;
        return out;
    }

    std::unique_ptr<OrderSurface> orderSurface;
};

} // namespace fvtest
