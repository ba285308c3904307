/*
 * Defines the process-wide start values, with an unset issuer of -1 and a default program name
 * until the start sets them.
 */
#include "datastore/ProgramState.h"

QString CommandLine;
QString StartFile;
qint32 IssuerNumber = -1;

QString DataPath;
QString TempPath;
QString InstallPath;
QString ConfigDataPath;
QString ProgramName = QStringLiteral("Ferrovant");
bool TemplatesAvailable = false;
QString IssuerVerlagId;
