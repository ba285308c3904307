// Writes the demo environment "make run" starts on, into the folders the
// program itself settles: issuer 1's pictures, its publisher, five forms (two
// free), a forms stock with copies of one, the demo server's user "demo" as the
// one user of this computer (so the start asks no welcome question) with
// copies of the same form in the user's own list (what the counter of the
// computer's one user shows and a paid print lowers; the counts agree with
// the demo server's seed), the issuer in the configuration and, given the
// seed, the packages of the forms the seed offers. Everything that exists
// already stays as it is.

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "startup/Registry.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "support/AdPackBuilder.h"
#include "support/FormFiles.h"
#include "support/GifBuilder.h"
#include "support/PictureResources.h"
#include "support/StartSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextStream>

#include <utility>

namespace {

struct DemoForm {
    qint32 id;
    const char* number;
    const char* designation;
    const char* description;
    qint64 price;
    fvtest::TestForms::Kind kind;
};

const DemoForm kForms[] = {
    {101, "Antrag 101", "Antrag auf Kostenerstattung", "Erstattung von Auslagen mit Belegliste", 25000,
     fvtest::TestForms::FullForm},
    {102, "Meldung 102", "Adressänderung", "Meldung einer neuen Anschrift", 0, fvtest::TestForms::OnePage},
    {103, "Vertrag 103", "Mietvertrag Gewerberaum", "Mustervertrag mit zehn Seiten Anlagen", 49000,
     fvtest::TestForms::TenPages},
    {104, "Bescheid 104", "Zustimmungserklärung", "Erklärung mit vorgefüllten Angaben", 15000,
     fvtest::TestForms::WithAppearances},
    {106, "Bestellung 106", "Bestellschein", "Bestellung mit Mengen, Einzelpreisen und Summe", 0,
     fvtest::TestForms::OrderForm},
};

} // namespace

namespace {

constexpr qint32 kDemoUser = 1001;

// The demo server's seed sells the demo user 8 copies of the demo form and
// keeps 3 of them in the user's quota: the other 5 are on this PC. The
// computer's one user books to the user's own list, which the counter shows.
constexpr qint32 kDemoCopiesBought = 8;
constexpr qint32 kDemoCopiesInQuota = 3;

FormCounterRecord demoCopies()
{
    FormCounterRecord copies;
    copies.FormID = kForms[0].id;
    copies.FormName = QString::fromUtf8(kForms[0].number);
    copies.PCCount = kDemoCopiesBought - kDemoCopiesInQuota;
    copies.TotalBought = kDemoCopiesBought;
    copies.LastPurchaseCount = kDemoCopiesBought;
    return copies;
}

// What an earlier demo writer gave: 5 bought, all on this PC, while the seed
// sold 8. A record still exactly so was never used and takes the seed's counts.
bool isUntouchedEarlierDemoRecord(const FormCounterRecord& r)
{
    return r.FormID == kForms[0].id && r.PCCount == 5 && r.TotalBought == 5 && r.LastPurchaseCount == 5;
}

void takeTheSeedsCounts(FormCounterRecord& r)
{
    const FormCounterRecord copies = demoCopies();
    r.PCCount = copies.PCCount;
    r.TotalBought = copies.TotalBought;
    r.LastPurchaseCount = copies.LastPurchaseCount;
}

// A demo folder written before the demo user had copies of their own gets
// them once; a user who has a record of the form keeps it as it is.
bool giveDemoUserCopies()
{
    for (const UserRecord& user : Users()) {
        if (user.UserID != kDemoUser)
            continue;
        for (qsizetype i = 0; i < user.FormCounters.Items.size(); ++i) {
            if (user.FormCounters.Items.at(i).FormID != kForms[0].id)
                continue;
            if (!isUntouchedEarlierDemoRecord(user.FormCounters.Items.at(i)))
                return false;
            UserRecord changed = user;
            takeTheSeedsCounts(changed.FormCounters.Items[i]);
            return modFileOperations::SaveUserData(changed, false);
        }
        UserRecord changed = user;
        if (changed.FormCounters.Items.size() == 1 && changed.FormCounters.Items.at(0).FormID == 0)
            changed.FormCounters.Items.clear();
        changed.FormCounters.Items.append(demoCopies());
        return modFileOperations::SaveUserData(changed, false);
    }
    return false;
}

} // namespace

// The form packages the demo server hands out for the reconciliation window
// (kind 12): every package its seed names, in the server's files folder, each
// an encrypted package of kind 3 with the demo's own form of that number or a
// one-page form.
bool writeDemoPackages(const QString& folder, const QString& seedFile, const QString& key, QTextStream& out)
{
    QFile seed(seedFile);
    QJsonParseError parse;
    const QJsonDocument doc = seed.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(seed.readAll(), &parse)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        out << "Startdaten des Testservers NICHT lesbar: " << seedFile << '\n';
        return false;
    }
    bool ok = true;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("forms")).toArray()) {
        const QString name = v.toObject().value(QStringLiteral("package")).toString();
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            continue;
        const QString target = folder + QLatin1Char('/') + name;
        if (QFileInfo(target).isFile())
            continue;
        const qint32 id = v.toObject().value(QStringLiteral("fields")).toArray().at(0).toString().toInt();
        fvtest::TestForms::Kind kind = fvtest::TestForms::OnePage;
        for (const DemoForm& form : kForms)
            if (form.id == id)
                kind = form.kind;
        const bool one = !fvtest::writeFormPackage(target, key, kind).isEmpty();
        out << (one ? "Formularpaket geschrieben: " : "Formularpaket NICHT geschrieben: ") << target << '\n';
        ok = ok && one;
    }
    return ok;
}

// The ads the demo server hands out below its files folder: a definition
// file naming one pack for the postal codes 10xxx (the demo user's, and the
// "10000" the program asks with while none is stored), and that pack with a
// picture ad and an animated GIF ad. The program's configuration names the
// definition (the server's demo set-up writes the address).
bool writeDemoAds(const QString& folder, const QString& key, QTextStream& out)
{
    const QString ads = folder + QStringLiteral("/werbung");
    const QString definition = ads + QStringLiteral("/werbung.txt");
    const QString pack = ads + QStringLiteral("/Demo-Werbung.apk");
    if (QFileInfo(definition).isFile() && QFileInfo(pack).isFile())
        return true;
    if (!QDir().mkpath(ads)) {
        out << "Werbeordner NICHT angelegt: " << ads << '\n';
        return false;
    }

    // The size of the panel's own banner: what fits the left pane.
    QImage picture(100, 140, QImage::Format_RGB32);
    picture.fill(QColor(0x1f, 0x5f, 0x3f));
    {
        QPainter p(&picture);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(14);
        p.setFont(font);
        p.drawRect(picture.rect().adjusted(3, 3, -4, -4));
        p.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Anzeige\nvom\nTestserver"));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");

    auto ad = [](qint32 id, const QString& name, const QString& type, const QByteArray& banner) {
        fvtest::TestAd a = fvtest::TestAd::picture(id);
        a.set(QStringLiteral("Bezeichnung"), name)
            .set(QStringLiteral("LogoFileType"), type)
            .set(QStringLiteral("Breit"), 100)
            .set(QStringLiteral("Hoch"), 140)
            .set(QStringLiteral("MinimumTime"), 8);
        a.fields.removeIf([](const DataCollectionFile::Record& r) { return r.Key == QLatin1String("URL"); });
        a.banner = banner;
        return a;
    };
    const QByteArray gif = fvtest::gifFile(100, 140, {0x1f3f66, 0xc04000, 0xf0c000, 0x208040}, {0, 1, 2, 3}, 60);
    const QByteArray packBytes = fvtest::packFile(
        {ad(9001, QStringLiteral("Demo-Anzeige (Bild)"), QStringLiteral("bmp"), bmp),
         ad(9002, QStringLiteral("Demo-Anzeige (GIF)"), QStringLiteral("anigif"), gif)},
        key);
    const QByteArray definitionBytes = "// Werbung der Demo: ein Paket fuer die Postleitzahlen 10xxx\r\n"
                                       "NR:1\r\n"
                                       "AD:Demo-Werbung.apk|||9001|1||||||10\r\n";
    bool ok = !packBytes.isEmpty();
    for (const auto& [file, bytes] : {std::pair {pack, packBytes}, std::pair {definition, definitionBytes}}) {
        QFile f(file);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    }
    out << (ok ? "Werbung geschrieben: " : "Werbung NICHT geschrieben: ") << ads << '\n';
    return ok;
}

namespace {

/// Writes what is missing of the demo's data; the number of writes that failed.
int writeDemo(int argc, char** argv, QTextStream& out)
{
    const QString key = CipherKeys::FileKey();
    int failures = 0;

    const QString pictures = DataPath + QStringLiteral("/system/1.rrs");
    if (!QFileInfo(pictures).isFile()) {
        const bool ok = fvtest::writePictureResourceFile(
            pictures, {{QStringLiteral("1"), fvtest::drawnLogo(1)}, {QStringLiteral("2"), fvtest::drawnLogo(2)}}, key);
        out << (ok ? "Bilder geschrieben: " : "Bilder NICHT geschrieben: ") << pictures << '\n';
        failures += ok ? 0 : 1;
    }

    if (!QFileInfo(DataPath + QStringLiteral("/Fvs/Fvf.rhf")).isFile()) {
        VerlagRecord publisher;
        publisher.VerlagID = 1;
        publisher.Name1 = QStringLiteral("Demo-Verlag");
        publisher.Address1 = QStringLiteral("Hafenstraße 12");
        publisher.Address3 = QStringLiteral("20457 Hamburg");
        Verlage = {publisher};
        modFileOperations::SaveVerlage();
        out << "Herausgeber 1 geschrieben\n";
    }

    for (const DemoForm& form : kForms) {
        const QString file = DataPath + QStringLiteral("/Formulare/") + QString::number(form.id) + QStringLiteral(".fvf");
        if (QFileInfo(file).isFile())
            continue;
        FormFileHeader header;
        header.FormId = form.id;
        header.PublisherId = 1;
        header.FormName = QString::fromUtf8(form.number);
        header.FormText = QString::fromUtf8(form.designation);
        header.ChangeNotes = QString::fromUtf8(form.description);
        header.Version = 1;
        header.Price = form.price;
        header.MaxCount = 2;
        const bool ok = fvtest::writeOwnFormFile(file, header, form.kind, key);
        out << (ok ? "Formular geschrieben: " : "Formular NICHT geschrieben: ") << file << '\n';
        failures += ok ? 0 : 1;
    }

    if (QFileInfo(modFileOperations::FormsStockFile()).isFile() && modFileOperations::LoadFormsData()) {
        FormCounterList stock = FormsStock();
        for (FormCounterRecord& r : stock.Items) {
            if (!isUntouchedEarlierDemoRecord(r))
                continue;
            takeTheSeedsCounts(r);
            StoreTables::SetFormsStockForTest(stock);
            const bool ok = modFileOperations::SaveFormsData();
            out << (ok ? "Formularbestand an die Startdaten des Testservers angepasst\n"
                       : "Formularbestand NICHT angepasst\n");
            failures += ok ? 0 : 1;
        }
    } else if (!QFileInfo(modFileOperations::FormsStockFile()).isFile()) {
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {demoCopies()}});
        const bool ok = modFileOperations::SaveFormsData();
        out << (ok ? "Formularbestand geschrieben\n" : "Formularbestand NICHT geschrieben\n");
        failures += ok ? 0 : 1;
    }

    // The user as the demo server knows it; no password is kept here: it is
    // typed at the login, the way a newcomer meets the program.
    modFileOperations::LoadUserData();
    if (giveDemoUserCopies()) {
        out << "Exemplare des Benutzers demo geschrieben\n";
    }
    if (modFileOperations::CountUsers() == 0) {
        UserRecord demo = UserRecord::empty();
        demo.UserID = kDemoUser;
        demo.UserName = QStringLiteral("demo");
        demo.LastName = QStringLiteral("Muster");
        demo.FirstName = QStringLiteral("Erika");
        demo.Street = QStringLiteral("Demoweg 1");
        demo.PostalCode = QStringLiteral("10115");
        demo.City = QStringLiteral("Berlin");
        demo.EMail = QStringLiteral("erika.muster@ferrovant.example");
        demo.AccountStatus = 100;
        demo.FormCounters.Items = {demoCopies()};
        modFileOperations::SaveUserData(demo, false);
        out << "Benutzer demo geschrieben\n";
    }

    modFileOperationsPart2::LoadSystemData();
    if (SystemData.Item(7, true, QString()).toString().isEmpty()) {
        SystemData.Add(1, 7);
        modFileOperationsPart2::SaveSystemData();
        out << "Konfiguration: Herausgeber 1\n";
    }
    if (argc >= 4
        && !writeDemoPackages(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), key, out))
        ++failures;
    if (argc >= 3 && !writeDemoAds(QString::fromLocal8Bit(argv[2]), key, out))
        ++failures;
    FVF().TempFileListRemoveFiles(QStringLiteral("~3r"));
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "Aufruf: demo_writer <Programmordner> [<Paketordner> <Startdaten des Testservers>]\n";
        return 2;
    }
    // The program's own folder holds the cipher defaults and is where the
    // start looks first.
    platform::Folders::setProgramFolder(QString::fromLocal8Bit(argv[1]));
    // Settings the program ran with before (it notes its version at every
    // start) are the user's: "make run" again keeps what was set since.
    const bool settingsMadeBefore
        = !platform::trimBlanks(Registry::GetSettingValue(ProgramSettings::Version, QString())).isEmpty();
    modMain::InitSettingDefaults();
    // The demo's forms stay for the user to load through the reconciliation
    // window; a first start would otherwise load them all by itself.
    if (!settingsMadeBefore)
        fvtest::settleNoFormsUpdateAtStart();
    modGen::InitDataFolders();
    IssuerNumber = 1;
    // Every encrypted file goes through the temp folder: a full one is said
    // in the program's own words, once, before anything is written.
    const auto oneLine = [](const QString& text) { return text.simplified(); };
    if (!TempFolderWritable()) {
        out << "Demo-Daten nicht geschrieben. " << oneLine(TempFolderFailureText()) << '\n';
        return 1;
    }
    try {
        return writeDemo(argc, argv, out) == 0 ? 0 : 1;
    } catch (const platform::RuntimeError& e) {
        out << "Demo-Daten nicht vollständig geschrieben: " << oneLine(e.description()) << " (Fehler " << e.number()
            << ")\n";
    } catch (const std::exception& e) {
        out << "Demo-Daten nicht vollständig geschrieben: " << e.what() << '\n';
    }
    return 1;
}
