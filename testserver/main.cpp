// ferrovant-testserver: the test forms server as a program of its own.
//
//   ferrovant-testserver --cert FILE --key FILE --seed FILE [--files FOLDER] [--state FILE]
//       serves until its standard input closes; prints one line
//       "ferrovant-testserver ready https=PORT http=PORT" once both listen.
//       With --state the users, registrations and purchases outlive the run.
//   ferrovant-testserver --demo-setup --program-folder DIR --https-port P --http-port Q --ca FILE
//       writes the server's addresses (items 12, 20, 400, 47, 302), a web time-out
//       (item 31) and the trusted test CA into the configuration the program
//       in DIR reads in the current environment (XDG folders), then ends.
#include "FormsTestServer.h"

#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/RunObjects.h"
#include "server/RequestTransport.h"
#include "startup/Registry.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int demoSetup(const QCommandLineParser& args)
{
    // The data folder follows from the program's own folder (a data folder
    // beside the program moves out of it), so the set-up settles it as the
    // program in that folder would; our own folder would name another one.
    const QString programFolder = args.value(QStringLiteral("program-folder"));
    if (programFolder.isEmpty()) {
        std::cerr << "demo setup: --program-folder names no folder" << std::endl;
        return 1;
    }
    platform::Folders::setProgramFolder(programFolder);
    const QString https = QStringLiteral("https://127.0.0.1:") + args.value(QStringLiteral("https-port"));
    try {
        modMain::InitSettingDefaults();
        modGen::InitDataFolders();
        modFileOperationsPart2::LoadSystemData();
        SystemData.Add(https + QStringLiteral("/FerConf/fvconfig.dat"), 12);
        SystemData.Add(https, 20);
        SystemData.Add(https + QStringLiteral("/news/_/formnews.htm"), 400);
        SystemData.Add(https + QStringLiteral("/ServerStatus/index_window.htm"), 47);
        // The ads definition the demo writer puts into the files folder.
        SystemData.Add(https + QStringLiteral("/files/werbung/werbung.txt"), 302);
        SystemData.Add(QVariant::fromValue(qint16(30)), 31);
        modFileOperationsPart2::SaveSystemData();
    } catch (const std::exception& e) {
        std::cerr << "demo setup failed: " << e.what() << std::endl;
        return 1;
    }
    namespace Store = platform::RegistryStore;
    Store::createKey(Store::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
    if (!Store::setValue(Store::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, RequestTransport::ExtraCaValueName,
                         Store::Value::fromText(args.value(QStringLiteral("ca"))))) {
        std::cerr << "demo setup: the CA setting could not be written" << std::endl;
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The demo setup writes through the program's stores, whose state the run owns.
    platform::RunObjects objects;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ferrovant"));
    QCommandLineParser args;
    args.addOptions({{QStringLiteral("cert"), QStringLiteral("certificate"), QStringLiteral("file")},
                     {QStringLiteral("key"), QStringLiteral("private key"), QStringLiteral("file")},
                     {QStringLiteral("seed"), QStringLiteral("JSON seed"), QStringLiteral("file")},
                     {QStringLiteral("files"), QStringLiteral("folder served below /files/"), QStringLiteral("folder")},
                     {QStringLiteral("state"), QStringLiteral("file keeping users and purchases across runs"),
                      QStringLiteral("file")},
                     {QStringLiteral("demo-setup"), QStringLiteral("write the demo configuration and end")},
                     {QStringLiteral("program-folder"), QStringLiteral("the program's folder"), QStringLiteral("folder")},
                     {QStringLiteral("https-port"), QStringLiteral("HTTPS port"), QStringLiteral("port")},
                     {QStringLiteral("http-port"), QStringLiteral("HTTP port"), QStringLiteral("port")},
                     {QStringLiteral("ca"), QStringLiteral("CA certificate to trust"), QStringLiteral("file")}});
    args.process(app);
    if (args.isSet(QStringLiteral("demo-setup")))
        return demoSetup(args);

    FormsTestServer server;
    QString error;
    const FormsTestServer::Options options {args.value(QStringLiteral("cert")), args.value(QStringLiteral("key")),
                                            args.value(QStringLiteral("seed")), args.value(QStringLiteral("files")),
                                            args.value(QStringLiteral("state"))};
    if (!server.start(options, &error)) {
        std::cerr << "ferrovant-testserver: " << error.toStdString() << std::endl;
        return 1;
    }
    std::cout << "ferrovant-testserver ready https=" << server.httpsPort() << " http=" << server.httpPort()
              << std::endl;
    // The starter ends us by closing our input (or by our process id).
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    // An orderly stop would wait for every idle keep-alive connection to time
    // out (a minute), and the starter would kill us first anyway; the server
    // keeps nothing that needs an orderly end.
    std::cout.flush();
    std::_Exit(0);
}
