#pragma once

#include <QString>

/// Process-wide values that are settled once during the start and read
/// everywhere afterwards. They live here, below every module that reads them.

/// The working command line: as received, or the fixed line of a short form.
extern QString CommandLine;
/// The form file to open when the start is complete.
extern QString StartFile;
/// The selected issuer; -1 until the start has set it.
extern qint32 IssuerNumber;

/// The data folder (without a trailing "/").
extern QString DataPath;
/// The program's temp folder.
extern QString TempPath;
/// The installation folder.
extern QString InstallPath;
/// The program-data folder named by "ferrovantconfig.txt"; "" when it names none.
extern QString ConfigDataPath;

/// The configured program name (configuration item 18); names the INI file.
extern QString ProgramName;

/// Whether the template folder held templates when the program started.
extern bool TemplatesAvailable;

/// The number of the issuer's publisher as decimal text (sent with the
/// publisher-information request and the order).
extern QString IssuerVerlagId;
