// Writes the demo environment "make run" starts on, into the folders the
// program itself settles: issuer 1's pictures, its publisher, five forms (two
// free), a forms stock with copies of one, the demo server's user "demo" as the
// one user of this computer (so the start asks no welcome question), and the
// issuer in the configuration. Everything that exists already stays as it is.

#include "datastore/CipherKeys.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "support/FormFiles.h"
#include "support/PictureResources.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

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
    {105, "Bestellung 105", "Bestellschein", "Bestellung mit Mengen, Einzelpreisen und Summe", 0,
     fvtest::TestForms::OrderForm},
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "Aufruf: demo_writer <Programmordner>\n";
        return 2;
    }
    // The program's own folder holds the cipher defaults and is where the
    // start looks first.
    platform::Folders::setProgramFolder(QString::fromLocal8Bit(argv[1]));
    modMain::InitSettingDefaults();
    modGen::InitDataFolders();
    IssuerNumber = 1;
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
        publisher.Name1 = QStringLiteral("Demo-Verlag Nordstadt");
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

    if (!QFileInfo(modFileOperations::FormsStockFile()).isFile()) {
        FormCounterRecord copies;
        copies.FormID = 101;
        copies.FormName = QString::fromUtf8(kForms[0].number);
        copies.PCCount = 5;
        copies.TotalBought = 5;
        copies.LastPurchaseCount = 5;
        FormsStock.Version = FormCounterList::CurrentVersion;
        FormsStock.Items = {copies};
        const bool ok = modFileOperations::SaveFormsData();
        out << (ok ? "Formularbestand geschrieben\n" : "Formularbestand NICHT geschrieben\n");
        failures += ok ? 0 : 1;
    }

    // The user as the demo server knows it; no password is kept here: it is
    // typed at the login, the way a newcomer meets the program.
    modFileOperations::LoadUserData();
    if (modFileOperations::CountUsers() == 0) {
        UserRecord demo = UserRecord::empty();
        demo.UserID = 1001;
        demo.UserName = QStringLiteral("demo");
        demo.LastName = QStringLiteral("Muster");
        demo.FirstName = QStringLiteral("Erika");
        demo.Street = QStringLiteral("Demoweg 1");
        demo.PostalCode = QStringLiteral("10115");
        demo.City = QStringLiteral("Berlin");
        demo.EMail = QStringLiteral("erika.muster@ferrovant.example");
        demo.AccountStatus = 100;
        modFileOperations::SaveUserData(demo, false);
        out << "Benutzer demo geschrieben\n";
    }

    modFileOperationsPart2::LoadSystemData();
    if (SystemData.Item(7, true, QString()).toString().isEmpty()) {
        SystemData.Add(1, 7);
        modFileOperationsPart2::SaveSystemData();
        out << "Konfiguration: Herausgeber 1\n";
    }
    FVF().TempFileListRemoveFiles(QStringLiteral("~3r"));
    return failures == 0 ? 0 : 1;
}
