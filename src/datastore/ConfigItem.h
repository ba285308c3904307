#pragma once

#include <QtGlobal>

/// The configuration's items by name: the number is the item's key in
/// SystemData and in the configuration file, fixed by the files and the
/// server's configuration text, so a value never changes. Read them through
/// modFileOperationsPart2::configText / configItem, so that every place that
/// uses an item is found by its name.
enum class ConfigItem : qint32 {
    ListBackColour = 1, ///< forms list background (OLE colour)
    ListTextColour = 2, ///< forms list text colour
    ExportFile = 5, ///< the file the form data export writes
    ShowManualAtStart = 6, ///< open the manual when the program starts without a file
    IssuerNumber = 7, ///< the issuer chosen last
    BrowserHeight = 8, ///< the browser window's place and size, in twips
    BrowserWidth = 9,
    BrowserLeft = 10,
    BrowserTop = 11,
    ConfigurationAddress = 12, ///< where the server's configuration text is fetched
    DownloadUrl = 13,
    DownloadPage = 14,
    UrgentNewsPage = 15,
    HomePage = 16,
    NewsPage = 17,
    ProgramName = 18,
    ProgramNameLower = 19,
    ServerAddress = 20, ///< the forms server's base address
    SupportFax = 21,
    SupportMail = 22,
    SupportPage = 23,
    SupportPhone = 24,
    VersionsPage = 25,
    LoginValidity = 26, ///< minutes a login stays valid
    IssuerName = 27,
    WebTimeout = 31, ///< seconds a server request may take
    ProgramDownloadAddress = 32,
    Permissions = 33, ///< five flags "1,1,1,1,1"
    TextBlocksFile = 34,
    ServerStatusPage = 35,
    CertificatePage = 37,
    DownloadIe = 38,
    DownloadReader = 39,
    FaqPage = 40,
    QuotaHelpPage = 42,
    OfferedVersion = 43, ///< the newest program version the server offers
    ConfigurationVersion = 44,
    FrameColour = 45,
    ServerStatusWindow = 47,
    ContactWindow = 48,
    AcroShop = 49,
    TemplateFolder = 52,
    OwnFormsFolder = 53,
    ViewerBackColour = 55,
    MainWindowHeight = 60, ///< the main window's place and size, in twips
    MainWindowWidth = 61,
    MainWindowLeft = 62,
    MainWindowTop = 63,
    RegistrationDonePage = 70,
    BookShop = 81,
    SeminarShop = 82,
    OtherShop = 89,
    MainCaption = 105, ///< the main window's product label
    CounterHelpPage = 180,
    BannerAddress = 301,
    AdsDefinitionAddress = 302,
    FormNewsAddress = 400,
    PublisherMailAddress = 404,
    IssuerNewsPage = 499,
    UpdateProgram = 599, ///< the update program's bare file name
    UpdateRecords = 600, ///< plus the update state: that state's record
};
