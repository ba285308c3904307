#include "FormsTestServer.h"

#include "server/RequestKinds.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrlQuery>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// readChangeable pads customer to at least 20 entries and overwrites entry 0 with the id and entry
// 17 with the status; a kind-1 registration builds the same layout, and kind 101 writes entries 1
// to 16, 18 and 19.
struct User {
    qint32 id = 0;
    QString name;
    QString password;
    int status = 0;
    QStringList customer; // 20 fields of the kind-6 answer
};

// details is padded to 16 entries. The id is parsed from the first entry, and kind 15 sends the
// second entry as the name.
struct Publisher {
    qint32 id = 0;
    QStringList details; // 16 fields of the kind-2 answer, field 1 the id
    int listCode = 0;    // field 3 of its kind-15 record
};

// One user's registration with one publisher, matched by case-insensitive user name; registerAt
// gives a new one status 50.
struct PublisherStatus {
    QString user;
    qint32 publisher = 0;
    int status = 0;
};

// fields is padded to 21 entries, so the indexed reads here and in kind 4 (2 name, 4 designation,
// 6 price) give empty text rather than failing.
struct Form {
    QStringList fields; // 21 fields of a kind-14 record
    QString package;    // file served for kind 12
    qint32 id() const { return fields.value(0).toInt(); }
    qint32 publisher() const { return fields.value(1).toInt(); }
    int status() const { return fields.value(15).toInt(); }
};

// Neither the seed, the state file nor kind 4 sets feld7, so records carry 0 in that place.
struct Purchase {
    qint32 id = 0;
    QString user;
    qint32 form = 0;
    qint32 publisher = 0;
    QString name, price, designation;
    qint32 feld7 = 0, bought = 0, quota = 0;
    QString date;
    // Ten '|'-separated fields, the form id first and the purchase id second.
    QString record() const
    {
        return QStringList { QString::number(form), QString::number(id), QString::number(publisher), name, price,
                             designation, QString::number(feld7), QString::number(bought), QString::number(quota), date }
            .join(QLatin1Char('|'));
    }
};

// The next answer of a kind, set through the control page.
struct Scripted {
    // The mode decides what happens after the normal answer has been built; an unknown mode leaves
    // the answer unchanged.
    QString mode; // raw, keyword, status, delay, drop, delaybefore, trickle
    QString value;
    // Used only by the "status" mode.
    int status = 200;
    // The pause for "delay" and "delaybefore", and the pause per byte for "trickle" (1000 ms when
    // 0).
    int delayMs = 0;
    // False: the answer goes out without the request changing anything.
    bool apply = true;
    // Requests of the kind still to pass before this script takes one.
    int skip = 0;
};

// The next key for /files/ requests, kept apart from every kind number.
constexpr int kFilesKey = -1;

// Every answer body built from text goes through this encoder, so the client gets single-byte
// Windows-1252 text.
QByteArray ansi(const QString& text)
{
    QStringEncoder e("windows-1252");
    return e.encode(text);
}

// Turns raw bytes back into text as Windows-1252.
QString fromAnsi(const std::string& bytes)
{
    QStringDecoder d("windows-1252");
    return d.decode(QByteArray::fromStdString(bytes));
}

// Splits a raw query into values decoded from %XX as Windows-1252 bytes.
// "+" stays "+": the client never encodes a blank that way.
QMap<QString, QString> decodeQuery(const std::string& query)
{
    QMap<QString, QString> values;
    const QByteArray q = QByteArray::fromStdString(query);
    for (const QByteArray& pair : q.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        const QString k = fromAnsi(QByteArray::fromPercentEncoding(key).toStdString());
        if (!values.contains(k))
            values.insert(k, fromAnsi(QByteArray::fromPercentEncoding(value).toStdString()));
    }
    return values;
}

// Numbers are printed with up to 15 significant digits, so a JSON 5001 becomes "5001" and not
// "5001.0"; values that are neither numbers nor strings become empty text.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << (x.isDouble() ? QString::number(x.toDouble(), 'g', 15) : x.toString());
    return out;
}

// indexOf gives -1 when there is no '?', and left(-1) keeps the whole text. So "page.jsp?a=1" and
// "/page.jsp" both give "/page.jsp", which is compared with req.path in handle.
QString pagePath(const char* page)
{
    QString p = QString::fromUtf8(page);
    p = p.left(p.indexOf(QLatin1Char('?')));
    return p.startsWith(QLatin1Char('/')) ? p : QLatin1Char('/') + p;
}

} // namespace

// mutex guards every model list, configItems, next and recorded. handling and the listened flags
// are atomics that are read without it. The ports stay 0 until start binds them.
struct FormsTestServer::Impl {
    std::mutex mutex;
    std::atomic<int> handling {0};
    std::unique_ptr<httplib::SSLServer> https;
    std::unique_ptr<httplib::Server> http;
    std::thread httpsThread, httpThread;
    std::atomic<bool> httpsListened {false}, httpListened {false};
    int httpsPort = 0, httpPort = 0;
    Options options;
    QString seedFolder;

    QList<User> users;
    QList<Publisher> publishers;
    QList<PublisherStatus> publisherStatuses;
    QList<Form> forms;
    QList<Purchase> purchases;
    int newsNumber = 0;
    QMap<int, QString> configItems;
    // Scripts for each kind, or kFilesKey, taken from the front one request at a time.
    QMap<int, QList<Scripted>> next; // per kind, answered in order
    // One entry per non-control request, with scheme, path, raw query and decoded parameters, in
    // order of arrival until /control/reset.
    QJsonArray recorded;

    bool loadSeed(const QString& file, QString* error);
    void readChangeable(const QJsonObject& from);
    QJsonObject changeableState() const;
    bool loadState(QString* error);
    void saveState();
    void route(httplib::Server& server, bool secure);
    void handle(const httplib::Request& req, httplib::Response& res, bool secure);
    bool control(const QString& path, const QMap<QString, QString>& q, httplib::Response& res);
    QByteArray kindAnswer(qint32 kind, const QMap<QString, QString>& q, int& status, QString& type);
    QString authenticate(const QMap<QString, QString>& q, User*& user);
    QString configurationText() const;
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(httpsPort); }
};

// Appends publishers and forms without clearing them, so reseed clears the lists before calling
// it. readChangeable clears users, registrations and purchases itself, and configItems keys are
// overwritten. error must not be null; start makes sure it is not.
bool FormsTestServer::Impl::loadSeed(const QString& file, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("seed not readable: ") + file;
        return false;
    }
    QJsonParseError parse;
    const QJsonObject seed = QJsonDocument::fromJson(f.readAll(), &parse).object();
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("seed: ") + parse.errorString();
        return false;
    }
    seedFolder = QFileInfo(file).absolutePath();
    for (const QJsonValue& v : seed.value(QStringLiteral("publishers")).toArray()) {
        Publisher p;
        p.details = strings(v.toObject().value(QStringLiteral("details")));
        while (p.details.size() < 16)
            p.details << QString();
        // Read after the padding, so a publisher without details gets id 0.
        p.id = p.details.at(0).toInt();
        p.listCode = v.toObject().value(QStringLiteral("listCode")).toInt();
        publishers << p;
    }
    for (const QJsonValue& v : seed.value(QStringLiteral("forms")).toArray()) {
        const QJsonObject o = v.toObject();
        Form form;
        form.fields = strings(o.value(QStringLiteral("fields")));
        while (form.fields.size() < 21)
            form.fields << QString();
        form.package = o.value(QStringLiteral("package")).toString();
        forms << form;
    }
    // The seed's users, registrations and purchases; loadState may replace them from the state
    // file afterwards.
    readChangeable(seed);
    newsNumber = seed.value(QStringLiteral("newsNumber")).toInt();
    const QJsonObject config = seed.value(QStringLiteral("config")).toObject();
    // Keys are numbers written as JSON strings; a key that is not a number becomes item 0.
    for (auto it = config.begin(); it != config.end(); ++it)
        configItems.insert(it.key().toInt(), it.value().toString());
    return true;
}

void FormsTestServer::Impl::readChangeable(const QJsonObject& from)
{
    // Clearing first means a state file replaces the seed's lists instead of adding to them.
    users.clear();
    publisherStatuses.clear();
    purchases.clear();
    for (const QJsonValue& v : from.value(QStringLiteral("users")).toArray()) {
        const QJsonObject o = v.toObject();
        User u;
        u.id = o.value(QStringLiteral("id")).toInt();
        u.name = o.value(QStringLiteral("name")).toString();
        u.password = o.value(QStringLiteral("password")).toString();
        u.status = o.value(QStringLiteral("status")).toInt();
        u.customer = strings(o.value(QStringLiteral("customer")));
        while (u.customer.size() < 20)
            u.customer << QString();
        // The id and the status win over whatever the JSON array held at positions 0 and 17.
        u.customer[0] = QString::number(u.id);
        u.customer[17] = QString::number(u.status);
        users << u;
    }
    for (const QJsonValue& v : from.value(QStringLiteral("publisherStatus")).toArray()) {
        const QJsonObject o = v.toObject();
        publisherStatuses << PublisherStatus {o.value(QStringLiteral("user")).toString(),
                                              o.value(QStringLiteral("publisher")).toInt(),
                                              o.value(QStringLiteral("status")).toInt()};
    }
    for (const QJsonValue& v : from.value(QStringLiteral("purchases")).toArray()) {
        const QJsonObject o = v.toObject();
        Purchase p;
        p.id = o.value(QStringLiteral("id")).toInt();
        p.user = o.value(QStringLiteral("user")).toString();
        p.form = o.value(QStringLiteral("form")).toInt();
        p.publisher = o.value(QStringLiteral("publisher")).toInt();
        p.name = o.value(QStringLiteral("name")).toString();
        p.price = o.value(QStringLiteral("price")).toString();
        p.designation = o.value(QStringLiteral("designation")).toString();
        p.bought = o.value(QStringLiteral("bought")).toInt();
        p.quota = o.value(QStringLiteral("quota")).toInt();
        p.date = o.value(QStringLiteral("date")).toString();
        purchases << p;
    }
}

// Writes back exactly the three lists that readChangeable reads, so a later loadState restores
// them; publishers, forms, configuration and the news number always come from the seed.
QJsonObject FormsTestServer::Impl::changeableState() const
{
    QJsonArray userList;
    for (const User& u : users) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), u.id);
        o.insert(QStringLiteral("name"), u.name);
        o.insert(QStringLiteral("password"), u.password);
        o.insert(QStringLiteral("status"), u.status);
        o.insert(QStringLiteral("customer"), QJsonArray::fromStringList(u.customer));
        userList.append(o);
    }
    QJsonArray statusList;
    for (const PublisherStatus& s : publisherStatuses) {
        QJsonObject o;
        o.insert(QStringLiteral("user"), s.user);
        o.insert(QStringLiteral("publisher"), s.publisher);
        o.insert(QStringLiteral("status"), s.status);
        statusList.append(o);
    }
    QJsonArray purchaseList;
    for (const Purchase& p : purchases) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), p.id);
        o.insert(QStringLiteral("user"), p.user);
        o.insert(QStringLiteral("form"), p.form);
        o.insert(QStringLiteral("publisher"), p.publisher);
        o.insert(QStringLiteral("name"), p.name);
        o.insert(QStringLiteral("price"), p.price);
        o.insert(QStringLiteral("designation"), p.designation);
        o.insert(QStringLiteral("bought"), p.bought);
        o.insert(QStringLiteral("quota"), p.quota);
        o.insert(QStringLiteral("date"), p.date);
        purchaseList.append(o);
    }
    QJsonObject state;
    state.insert(QStringLiteral("users"), userList);
    state.insert(QStringLiteral("publisherStatus"), statusList);
    state.insert(QStringLiteral("purchases"), purchaseList);
    return state;
}

bool FormsTestServer::Impl::loadState(QString* error)
{
    // No state file configured, or none written yet: the server runs from the seed alone.
    if (options.stateFile.isEmpty() || !QFileInfo::exists(options.stateFile))
        return true;
    QFile f(options.stateFile);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("state not readable: ") + options.stateFile;
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    // A document that parses but is not a JSON object is rejected too.
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("state ") + options.stateFile + QStringLiteral(": ") + parse.errorString();
        return false;
    }
    readChangeable(doc.object());
    return true;
}

void FormsTestServer::Impl::saveState()
{
    if (options.stateFile.isEmpty())
        return;
    // Whole or not at all: a server killed while writing keeps the state before.
    QSaveFile f(options.stateFile);
    // A failed write is only reported on stderr; the request that caused it is answered anyway.
    if (!f.open(QIODevice::WriteOnly)
        || f.write(QJsonDocument(changeableState()).toJson(QJsonDocument::Indented)) < 0 || !f.commit())
        std::fprintf(stderr, "ferrovant-testserver: state not written: %s\n", qPrintable(options.stateFile));
    else
        QFile::setPermissions(options.stateFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Returns an empty string on success, with user pointing into users; the pointer stays valid only
// while the list is not changed, which the mutex held by handle ensures for one request. The name
// is checked before the password. The first user whose name matches, ignoring case, decides alone,
// so a wrong password there ends the search with "wrongpassword".
QString FormsTestServer::Impl::authenticate(const QMap<QString, QString>& q, User*& user)
{
    user = nullptr;
    const QString name = q.value(QStringLiteral("Username"));
    const QString password = q.value(QStringLiteral("Password"));
    if (name.isEmpty())
        return QStringLiteral("nousername");
    if (password.isEmpty())
        return QStringLiteral("nopassword");
    for (User& u : users) {
        if (u.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (u.password != password)
            return QStringLiteral("wrongpassword");
        user = &u;
        return {};
    }
    return QStringLiteral("nonsuchuser");
}

QString FormsTestServer::Impl::configurationText() const
{
    QMap<int, QString> items = configItems;
    items.insert(12, base() + QStringLiteral("/FerConf/fvconfig.dat"));
    items.insert(20, base());
    items.insert(400, base() + QStringLiteral("/news/_/formnews.htm"));
    items.insert(47, base() + QStringLiteral("/ServerStatus/index_window.htm"));
    QString text = QStringLiteral("; Ferrovant Testserver\r\n");
    for (auto it = items.begin(); it != items.end(); ++it)
        text += QStringLiteral("<Item%1=%2>;%1\r\n").arg(it.key()).arg(it.value());
    return text;
}

// ok() prefixes the kind's expected answer token and ';', and kw() sends a bare keyword; both are
// Windows-1252. status and type are changed only by kind 12 and by unknown kinds. Callers hold the
// mutex.
QByteArray FormsTestServer::Impl::kindAnswer(qint32 kind, const QMap<QString, QString>& q, int& status, QString& type)
{
    const QString token = modHTTP::GetExpectedAnswerToken(kind);
    auto ok = [&](const QString& data) { return ansi(token + QLatin1Char(';') + data); };
    auto kw = [&](const QString& keyword) { return ansi(keyword); };
    User* user = nullptr;
    // Sets failure to authenticate's keyword and user on success; true only when authentication
    // passed.
    auto needUser = [&](QString& failure) {
        failure = authenticate(q, user);
        return failure.isEmpty();
    };
    QString failure;
    // A missing or non-numeric ID_Verlag gives 0.
    const qint32 publisherId = q.value(QStringLiteral("ID_Verlag")).toInt();

    // A publisher registration: a new one waits for the publisher's confirmation (50).
    auto registerAt = [&](const QString& name) {
        for (PublisherStatus& s : publisherStatuses) {
            if (s.publisher == publisherId && s.user.compare(name, Qt::CaseInsensitive) == 0) {
                s.status = std::max(s.status, 50);
                return;
            }
        }
        publisherStatuses << PublisherStatus { name, publisherId, 50 };
    };

    switch (kind) {
    // The new id is the highest existing id + 1, but never below 5001: with ids 5001 and 5003
    // present it is 5004, with no users it is 5001. The customer list ends up with id, 16 tag
    // values, status, IBAN and SWIFT, 20 entries, matching the positions readChangeable fixes.
    case 1: {
        // A new customer from the registration's fields, in the kind-6 layout.
        User u;
        u.id = 5001;
        for (const User& x : std::as_const(users))
            u.id = std::max(u.id, x.id + 1);
        u.name = QStringLiteral("kunde%1").arg(u.id);
        u.password = QStringLiteral("Kunde-Passwort-%1").arg(u.id);
        u.status = 50;
        for (const char* tag : { "Firma", "Zusatz1", "Zusatz2", "Name", "Vorname", "Strasse", "Hnr", "PLZ", "Ort",
                                 "Mail", "Telefon1", "Telefon2", "Kontoinhaber", "Kontonummer", "Bankleitzahl",
                                 "Bankname" })
            u.customer << q.value(QString::fromLatin1(tag));
        u.customer.prepend(QString::number(u.id));
        u.customer << QString::number(u.status) << q.value(QStringLiteral("IBAN")) << q.value(QStringLiteral("SWIFT"));
        users << u;
        return ok(QString::number(u.id));
    }
    // The customer is found by a positive ID_Kunde; a missing or unknown one gives "id_error".
    case 13: {
        const qint32 customer = q.value(QStringLiteral("ID_Kunde")).toInt();
        for (const User& u : std::as_const(users)) {
            if (u.id == customer && customer > 0) {
                registerAt(u.name);
                return ok(QStringLiteral("*nodata*"));
            }
        }
        return kw(QStringLiteral("id_error"));
    }
    // These kinds succeed with no data and change nothing.
    case 11:
    case 16:
    case 17:
        return ok(QStringLiteral("*nodata*"));
    // The publisher's 16 details go out separated by ';'.
    case 2:
        for (const Publisher& p : std::as_const(publishers)) {
            if (p.id == publisherId)
                return ok(p.details.join(QLatin1Char(';')));
        }
        return kw(QStringLiteral("id_error"));
    case 3:
        if (!needUser(failure))
            return kw(failure);
        return ok(QString::number(user->status));
    case 6:
        if (!needUser(failure))
            return kw(failure);
        return ok(user->customer.join(QLatin1Char('|')));
    // The checks run in order: user, customer status at least 100, form present (the last form
    // with that id wins), form status at least 100, count at least 1. The new purchase id is the
    // highest existing one + 1, or 1 when there are none, and bought and quota both start at the
    // count.
    case 4: {
        if (!needUser(failure))
            return kw(failure);
        if (user->status < 100)
            return kw(QStringLiteral("kundenstatuserror"));
        const qint32 formId = q.value(QStringLiteral("ID_Formular")).toInt();
        const qint32 count = q.value(QStringLiteral("Anzahl")).toInt();
        const Form* form = nullptr;
        for (const Form& f : std::as_const(forms)) {
            if (f.id() == formId)
                form = &f;
        }
        if (!form)
            return kw(QStringLiteral("nodocument"));
        if (form->status() < 100)
            return kw(QStringLiteral("DocumentStatusError"));
        if (count < 1)
            return kw(QStringLiteral("wrongdata"));
        Purchase p;
        for (const Purchase& x : std::as_const(purchases))
            p.id = std::max(p.id, x.id);
        ++p.id;
        p.user = user->name;
        p.form = formId;
        p.publisher = form->publisher();
        p.name = form->fields.value(2);
        p.price = form->fields.value(6);
        p.designation = form->fields.value(4);
        p.bought = p.quota = count;
        p.date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        purchases << p;
        return ok(QString::number(p.id));
    }
    // Kind 5 takes n from the quota, with 1 ≤ n ≤ quota; kind 20 gives n back as long as the quota
    // stays ≤ bought. With bought 3 and quota 1, a load of 1 leaves 0, a save of 2 gives 2, and
    // another save of 2 would make 4 > 3 and fails. An unknown id, or another user's purchase,
    // gives "umsatzstatuserror".
    case 5:
    case 20: {
        if (!needUser(failure))
            return kw(failure);
        const qint32 id = q.value(QStringLiteral("ID_Umsatz")).toInt();
        for (Purchase& p : purchases) {
            if (p.id != id || p.user.compare(user->name, Qt::CaseInsensitive) != 0)
                continue;
            if (kind == 5) {
                const qint32 n = q.value(QStringLiteral("LoadAnzahl")).toInt();
                if (n < 1 || n > p.quota)
                    return kw(QStringLiteral("umsatzanzahlerror"));
                p.quota -= n;
            } else {
                const qint32 n = q.value(QStringLiteral("SaveAnzahl")).toInt();
                if (n < 1 || p.quota + n > p.bought)
                    return kw(QStringLiteral("umsatzuebrigerror"));
                p.quota += n;
            }
            return ok(QString::number(p.quota));
        }
        return kw(QStringLiteral("umsatzstatuserror"));
    }
    // Every record is followed by ';', so two purchases give "r1;r2;"; none gives *nodata*.
    case 8: {
        if (!needUser(failure))
            return kw(failure);
        QStringList records;
        for (const Purchase& p : std::as_const(purchases)) {
            if (p.user.compare(user->name, Qt::CaseInsensitive) == 0)
                records << p.record();
        }
        return ok(records.isEmpty() ? QStringLiteral("*nodata*") : records.join(QLatin1Char(';')) + QLatin1Char(';'));
    }
    // Kind 10 registers the user and changes the model. Kind 9 reports the registration's status,
    // and without one it sends a bare "noEntry" with no token.
    case 9:
    case 10: {
        if (!needUser(failure))
            return kw(failure);
        if (kind == 10) {
            registerAt(user->name);
            return ok(QStringLiteral("*nodata*"));
        }
        for (const PublisherStatus& s : std::as_const(publisherStatuses)) {
            if (s.publisher == publisherId && s.user.compare(user->name, Qt::CaseInsensitive) == 0)
                return ok(QString::number(s.status));
        }
        return ansi(QStringLiteral("noEntry"));
    }
    // Only forms with a package count. The file is looked for beside the seed first, and in the
    // files folder only when it is not there and its name holds no "..". An unreadable package
    // makes the loop try later forms with the same id; when none opens, the answer is 404 with
    // "nodocument".
    case 12: {
        const qint32 formId = q.value(QStringLiteral("ID_Formular")).toInt();
        for (const Form& f : std::as_const(forms)) {
            if (f.id() != formId || f.package.isEmpty())
                continue;
            // A relative package lies beside the seed, else in the files folder
            // (where the demo writes its packages).
            QString packagePath = QFileInfo(f.package).isAbsolute() ? f.package : seedFolder + QLatin1Char('/') + f.package;
            if (!QFileInfo::exists(packagePath) && !options.filesFolder.isEmpty() && !f.package.contains(QLatin1String("..")))
                packagePath = options.filesFolder + QLatin1Char('/') + f.package;
            QFile file(packagePath);
            if (file.open(QIODevice::ReadOnly)) {
                type = QStringLiteral("application/octet-stream");
                return file.readAll();
            }
        }
        status = 404;
        return ansi(QStringLiteral("nodocument"));
    }
    // A missing or non-positive ID_Verlag lists every form; otherwise only that publisher's forms.
    // Each record is followed by ';'.
    case 14: {
        QStringList records;
        for (const Form& f : std::as_const(forms)) {
            if (publisherId <= 0 || f.publisher() == publisherId)
                records << f.fields.join(QLatin1Char('|'));
        }
        return ok(records.isEmpty() ? QStringLiteral("*nodata*") : records.join(QLatin1Char(';')) + QLatin1Char(';'));
    }
    // Two publishers give "<token>;2;<id>|<name>|<code>;<id>|<name>|<code>", the count leading
    // even when it is 0.
    case 15: {
        // The publisher count, then one "id|name|listCode" record each (list
        // code 100: active, the reconciliation fetches its details with kind 2).
        QStringList records;
        for (const Publisher& p : std::as_const(publishers))
            records << QString::number(p.id) + QLatin1Char('|') + p.details.value(1) + QLatin1Char('|')
                    + QString::number(p.listCode);
        records.prepend(QString::number(publishers.size()));
        return ok(records.join(QLatin1Char(';')));
    }
    // An empty body with status 200 and no token.
    case 21:
        return {};
    // Checks only that the user name exists; no password is asked.
    case 30:
        for (const User& u : std::as_const(users)) {
            if (u.name.compare(q.value(QStringLiteral("Username")), Qt::CaseInsensitive) == 0)
                return ok(QStringLiteral("*nodata*"));
        }
        return kw(QStringLiteral("nonsuchuser"));
    // tags[i] maps to customer entry i + 1. Only parameters present in the query change an entry,
    // so an empty value given on purpose empties it.
    case 101: {
        if (!needUser(failure))
            return kw(failure);
        // The customer data takes the change at once (the real server verifies first).
        const char* tags[] = { "Firma", "Zusatz1", "Zusatz2", "Name", "Vorname", "Strasse", "Hnr", "PLZ", "Ort",
                               "Mail", "Telefon1", "Telefon2", "Kontoinhaber", "Kontonummer", "Bankleitzahl",
                               "Bankname" };
        for (int i = 0; i < 16; ++i) {
            if (q.contains(QString::fromLatin1(tags[i])))
                user->customer[i + 1] = q.value(QString::fromLatin1(tags[i]));
        }
        if (q.contains(QStringLiteral("IBAN")))
            user->customer[18] = q.value(QStringLiteral("IBAN"));
        if (q.contains(QStringLiteral("SWIFT")))
            user->customer[19] = q.value(QStringLiteral("SWIFT"));
        return ok(QStringLiteral("*nodata*"));
    }
    // Any kind without a case gets a 404 with "404" as body.
    default:
        status = 404;
        return ansi(QStringLiteral("404"));
    }
}

// Runs with the mutex held. It returns true and fills res when path is a control page; such
// requests are neither recorded nor given a script nor counted in handling.
bool FormsTestServer::Impl::control(const QString& path, const QMap<QString, QString>& q, httplib::Response& res)
{
    if (path == QLatin1String("/control/next")) {
        // nth defaults to 1, that is skip 0; nth=3 lets two requests of the kind pass unscripted
        // and takes the third. A nth below 1 counts as 1. kind "files" selects the /files/ queue;
        // any other value is read as a number.
        Scripted s;
        s.mode = q.value(QStringLiteral("mode"), QStringLiteral("raw"));
        s.value = q.value(QStringLiteral("value"));
        s.status = q.value(QStringLiteral("status"), QStringLiteral("200")).toInt();
        s.delayMs = q.value(QStringLiteral("delay")).toInt();
        // Only "0" turns apply off; a missing or any other value keeps it on.
        s.apply = q.value(QStringLiteral("apply"), QStringLiteral("1")) != QLatin1String("0");
        s.skip = std::max(0, q.value(QStringLiteral("nth"), QStringLiteral("1")).toInt() - 1);
        const QString kind = q.value(QStringLiteral("kind"));
        next[kind == QLatin1String("files") ? kFilesKey : kind.toInt()].append(s);
        res.set_content("ok", "text/plain");
        return true;
    }
    // Every request recorded since the last reset, as compact JSON.
    if (path == QLatin1String("/control/requests")) {
        res.set_content(QJsonDocument(recorded).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        return true;
    }
    // Reports only the purchase fields that change through requests, plus the number of requests
    // in handle right now.
    if (path == QLatin1String("/control/state")) {
        QJsonArray list;
        for (const Purchase& p : std::as_const(purchases)) {
            QJsonObject o;
            o.insert(QStringLiteral("id"), p.id);
            o.insert(QStringLiteral("user"), p.user);
            o.insert(QStringLiteral("form"), p.form);
            o.insert(QStringLiteral("publisher"), p.publisher);
            o.insert(QStringLiteral("bought"), p.bought);
            o.insert(QStringLiteral("quota"), p.quota);
            list.append(o);
        }
        QJsonObject state;
        state.insert(QStringLiteral("purchases"), list);
        // Requests being answered now (held, delayed or still writing):
        // a test that wants the server done with a killed client waits for 0.
        state.insert(QStringLiteral("handling"), handling.load());
        res.set_content(QJsonDocument(state).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        return true;
    }
    if (path == QLatin1String("/control/reseed")) {
        // Back to the seed's users, forms and purchases (a test of its own each time).
        users.clear();
        publishers.clear();
        publisherStatuses.clear();
        forms.clear();
        purchases.clear();
        configItems.clear();
        QString error;
        const bool ok = loadSeed(options.seedFile, &error);
        if (ok)
            saveState();
        res.set_content(ok ? "ok" : error.toStdString(), "text/plain");
        return true;
    }
    // Clears the recorded requests and every queued script and leaves the model as it is.
    if (path == QLatin1String("/control/reset")) {
        recorded = QJsonArray();
        next.clear();
        res.set_content("ok", "text/plain");
        return true;
    }
    return false;
}

// Control pages and the building of every normal answer run with the mutex held. The lock is
// released at the end of that block, so the scripted modes that sleep or stream afterwards do not
// hold up other requests.
void FormsTestServer::Impl::handle(const httplib::Request& req, httplib::Response& res, bool secure)
{
    const QString path = QString::fromStdString(req.path);
    // target holds the query and path does not. When there is no '?', find gives npos, which
    // becomes -1 here, so the raw query is empty.
    const qsizetype qmark = qsizetype(req.target.find('?'));
    const std::string rawQuery = qmark >= 0 ? req.target.substr(size_t(qmark) + 1) : std::string();
    const QMap<QString, QString> q = decodeQuery(rawQuery);

    Scripted scripted;
    bool haveScript = false;
    QByteArray body;
    int status = 200;
    // Answers go out uncompressed, as from the forms server: the library would
    // otherwise brotli-compress every text answer for a client that accepts it,
    // which costs about a second per megabyte.
    QString type = QStringLiteral("application/octet-stream");
    // Counts the request in handling from construction until handle returns, sleeps included.
    struct Handling {
        std::atomic<int>& count;
        explicit Handling(std::atomic<int>& c) : count(c) { ++count; }
        ~Handling() { --count; }
    };
    // optional, so that counting starts only once control pages are ruled out.
    std::optional<Handling> busy;
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (control(path, q, res))
            return;
        busy.emplace(handling);

        QJsonObject entry;
        entry.insert(QStringLiteral("scheme"), secure ? QStringLiteral("https") : QStringLiteral("http"));
        entry.insert(QStringLiteral("path"), path);
        entry.insert(QStringLiteral("query"), QString::fromStdString(rawQuery));
        QJsonObject params;
        for (auto it = q.begin(); it != q.end(); ++it)
            params.insert(it.key(), it.value());
        entry.insert(QStringLiteral("params"), params);
        recorded.append(entry);

        // Only the front script of a queue is looked at. While its skip is above 0, each request
        // of the key lowers it by one and goes unscripted; the next request after that takes the
        // script.
        auto scriptFor = [&](int key) {
            QList<Scripted>& queue = next[key];
            if (queue.isEmpty())
                return;
            if (queue.first().skip > 0) {
                --queue.first().skip;
                return;
            }
            scripted = queue.takeFirst();
            haveScript = true;
        };

        qint32 kind = 0;
        // Request kinds are recognised only over HTTPS; over HTTP the same path falls through to
        // the other branches.
        if (secure) {
            // The first table entry whose page matches wins; entries with an empty page are
            // skipped.
            for (const RequestKinds::Info* r = RequestKinds::begin(); r != RequestKinds::end() && !kind; ++r) {
                if (*r->page && pagePath(r->page) == path)
                    kind = r->kind;
            }
        }
        // The requests that change users, registrations or purchases.
        const auto answer = [&] {
            QByteArray out = kindAnswer(kind, q, status, type);
            if (kind == 1 || kind == 4 || kind == 5 || kind == 10 || kind == 13 || kind == 20 || kind == 101)
                saveState();
            return out;
        };
        if (kind) {
            // The script is taken before the token check, so a request with the wrong token still
            // uses up the script, and its post-processing below applies to the "wrongdata" answer.
            scriptFor(kind);
            const std::optional<RequestKinds::Info> row = RequestKinds::info(kind);
            // Each kind expects its own request token in xxx; without it the model is not touched.
            if (q.value(QStringLiteral("xxx")) != QLatin1String(row->requestToken)) {
                body = ansi(QStringLiteral("wrongdata"));
            } else if (haveScript && !scripted.apply) {
                // The request never reached the purchases.
                body = ansi(scripted.value);
            } else if (haveScript && scripted.mode == QLatin1String("delaybefore")) {
                // Held before the request changes anything; the lock is
                // released meanwhile so the control page still answers.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(scripted.delayMs));
                // The lock is taken again before the answer changes the model. Afterwards no
                // post-processing branch below matches "delaybefore", so the normal answer goes
                // out.
                lock.lock();
                body = answer();
            } else {
                body = answer();
            }
        } else if (secure && (path == QLatin1String("/FV_Uebrig.jsp") || path == QLatin1String("/FV_Umsatz.jsp"))) {
            const bool uebrig = path == QLatin1String("/FV_Uebrig.jsp");
            const char* token = uebrig ? RequestKinds::UebrigPageToken : RequestKinds::UmsatzPageToken;
            User* user = nullptr;
            const QString failure = authenticate(q, user);
            type = QStringLiteral("text/html; charset=windows-1252");
            if (q.value(QStringLiteral("xxx")) != QLatin1String(token) || !failure.isEmpty()) {
                body = ansi(QStringLiteral("<html><head><title>Fehler</title></head><body>wrongdata</body></html>"));
            } else {
                QString rows;
                for (const Purchase& p : std::as_const(purchases)) {
                    if (p.user.compare(user->name, Qt::CaseInsensitive) == 0)
                        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                                    .arg(p.name, QString::number(p.bought), QString::number(p.quota));
                }
                body = ansi(QStringLiteral("<html><head><title>%1</title></head><body><table>%2</table></body></html>")
                                .arg(uebrig ? QStringLiteral("Kontingent") : QStringLiteral("Umsatzübersicht"), rows));
            }
        } else if (path.startsWith(QLatin1String("/ServerStatus/"))) {
            type = QStringLiteral("text/html; charset=windows-1252");
            body = ansi(QStringLiteral("<html><head><title>Ferrovant Serverstatus</title></head>"
                                       "<body><p>Der Formularserver ist erreichbar.</p></body></html>"));
        } else if (secure && path.startsWith(QLatin1String("/files/"))) {
            scriptFor(kFilesKey);
            const QString name = path.mid(7);
            const QString file = options.filesFolder + QLatin1Char('/') + name;
            QFile f(file);
            if (options.filesFolder.isEmpty() || name.isEmpty() || name.contains(QLatin1String(".."))
                || name.contains(QLatin1Char('\\')) || !f.open(QIODevice::ReadOnly)) {
                status = 404;
                body = ansi(QStringLiteral("404"));
            } else {
                type = QStringLiteral("application/octet-stream");
                body = f.readAll();
            }
        } else if (path.startsWith(QLatin1String("/news/")) && path.endsWith(QLatin1String("/formnews.htm"))) {
            type = QStringLiteral("text/html; charset=windows-1252");
            body = ansi(QStringLiteral("<html><head><meta name=\"formnewsnumber\" content=\"%1\">"
                                       "<title>Formularneuigkeiten</title></head><body><p>Neue Formulare.</p></body></html>")
                            .arg(newsNumber));
        } else if (path == QLatin1String("/FerConf/fvconfig.dat")) {
            // The configuration text is kind 999's answer: "kind=999" scripts it.
            scriptFor(999);
            body = ansi(configurationText());
        } else {
            status = 404;
            body = ansi(QStringLiteral("404"));
        }
    }

    // These modes work on the answer built above, with the lock already released.
    if (haveScript) {
        if (scripted.mode == QLatin1String("raw") || scripted.mode == QLatin1String("keyword")) {
            body = ansi(scripted.value);
        } else if (scripted.mode == QLatin1String("status")) {
            // Overrides the status and body, and sends the body as HTML.
            status = scripted.status;
            body = ansi(scripted.value);
            type = QStringLiteral("text/html; charset=windows-1252");
        } else if (scripted.mode == QLatin1String("delay")) {
            // Sleeps, then sends the normal answer unchanged.
            std::this_thread::sleep_for(std::chrono::milliseconds(scripted.delayMs));
        } else if (scripted.mode == QLatin1String("trickle")) {
            // The answer (V when given) one byte each MS (default a second):
            // the transfer never stalls, it only never ends in time.
            const std::string bytes = scripted.value.isEmpty() ? body.toStdString() : ansi(scripted.value).toStdString();
            const int pause = scripted.delayMs > 0 ? scripted.delayMs : 1000;
            res.status = status;
            res.set_content_provider(bytes.size(), type.toStdString(),
                                     [bytes, pause](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                         return sink.write(bytes.data() + offset, 1);
                                     });
            return;
        } else if (scripted.mode == QLatin1String("drop")) {
            // Promises the whole body, sends half of it and closes.
            const std::string bytes = body.toStdString();
            const size_t half = bytes.size() / 2;
            res.status = 200;
            res.set_content_provider(bytes.size() + 1, "application/octet-stream",
                                     [bytes, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < half)
                                             sink.write(bytes.data() + offset, half - offset);
                                         return offset < half;
                                     });
            return;
        }
    }
    // Every answer that no streaming mode took over goes out here in one piece.
    res.status = status;
    res.set_content(body.toStdString(), type.toStdString());
}

// Only GET is routed; requests with other methods get the library's default answer.
void FormsTestServer::Impl::route(httplib::Server& server, bool secure)
{
    // The client keeps one connection for a whole run, as against the real server;
    // the library's default of 5 requests per connection would add a handshake every fifth.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(60);
    // Without it, Nagle's rule and the client's delayed acknowledgements stall
    // every partly filled segment of an answer by tens of milliseconds.
    server.set_tcp_nodelay(true);
    // The catch-all pattern sends every GET path to handle; secure tells handle which scheme the
    // request came in on.
    server.Get(".*", [this, secure](const httplib::Request& req, httplib::Response& res) { handle(req, res, secure); });
}

// The Impl holds all state; nothing listens until start.
FormsTestServer::FormsTestServer() : d(std::make_unique<Impl>()) {}

FormsTestServer::~FormsTestServer()
{
    // Ends both listening threads before the members they use go away.
    stop();
}

// error may be null; messages then go to a local string. The seed is loaded before the state file,
// so the state's lists replace the seed's. Both servers are bound before their threads start, so
// httpsPort() and httpPort(), and the addresses in configurationText, are valid as soon as start
// returns true.
bool FormsTestServer::start(const Options& options, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    d->options = options;
    if (!d->loadSeed(options.seedFile, error) || !d->loadState(error))
        return false;
    d->https = std::make_unique<httplib::SSLServer>(QFile::encodeName(options.certificateFile).constData(),
                                                    QFile::encodeName(options.keyFile).constData());
    // is_valid is false when the certificate or key file cannot be loaded.
    if (!d->https->is_valid()) {
        *error = QStringLiteral("certificate or key not usable");
        return false;
    }
    d->http = std::make_unique<httplib::Server>();
    d->route(*d->https, true);
    d->route(*d->http, false);
    // Both servers take ports the system picks on the loopback address; a failed bind gives a
    // negative number.
    d->httpsPort = d->https->bind_to_any_port("127.0.0.1");
    d->httpPort = d->http->bind_to_any_port("127.0.0.1");
    if (d->httpsPort <= 0 || d->httpPort <= 0) {
        *error = QStringLiteral("cannot bind 127.0.0.1");
        return false;
    }
    // listen_after_bind blocks until stop. The flag is set only once it has returned, so stop can
    // tell that a thread is already done listening.
    d->httpsThread = std::thread([this] {
        d->https->listen_after_bind();
        d->httpsListened = true;
    });
    d->httpThread = std::thread([this] {
        d->http->listen_after_bind();
        d->httpListened = true;
    });
    return true;
}

// stop works when start never ran or failed: the null servers are skipped, and threads that were
// never started are not joinable.
void FormsTestServer::stop()
{
    // A stop asked for before a thread began to listen is lost, and the
    // listening that follows would never end.
    const auto stopListening = [](httplib::Server& server, const std::thread& thread,
                                  const std::atomic<bool>& listened) {
        // Waits until the server has begun listening, or its listening has already ended, or its
        // thread was never started, and only then asks it to stop.
        while (thread.joinable() && !server.is_running() && !listened)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    };
    if (d->https)
        stopListening(*d->https, d->httpsThread, d->httpsListened);
    if (d->http)
        stopListening(*d->http, d->httpThread, d->httpListened);
    // Joins after both stop requests, so neither server has to wait for the other's thread.
    if (d->httpsThread.joinable())
        d->httpsThread.join();
    if (d->httpThread.joinable())
        d->httpThread.join();
}

int FormsTestServer::httpsPort() const
{
    // 0 until start has bound the port.
    return d->httpsPort;
}

int FormsTestServer::httpPort() const
{
    // 0 until start has bound the port.
    return d->httpPort;
}
