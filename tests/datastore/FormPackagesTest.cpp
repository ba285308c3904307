#include "DataStoreFixture.h"
#include "datastore/ServerAddressWrite.h"

#include "datastore/BinaryRecord.h"
#include "datastore/Downloader.h"
#include "datastore/FileErrors.h"
#include "datastore/SystemDataFile.h"
#include "datastore/TransferSign.h"
#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "server/RequestTransport.h"
#include "support/FormsServerProcess.h"
#include "support/ScopedWriteFailure.h"
#include "support/WiringFaultRecorder.h"

#include <QFileInfo>

#include <httplib.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace form_packages_test {

namespace {

using fvtest::DataStoreTest;
namespace F = modFileOperations;

// A forms server on 127.0.0.1 that serves the packages a test puts in, over
// https with the test CA's server certificate, as the forms server does.
class PackageServer {
public:
    // The certificate and key paths are passed as local-encoded file names; both files are looked
    // up beside the test CA.
    PackageServer()
        : m_server(certificate("server.pem").constData(), certificate("server.key").constData())
    {
        m_server.Get("/FV_Download.jsp", [this](const httplib::Request& request, httplib::Response& response) {
            // The stall is served before the lock, so a stalled answer does not block put() or
            // requested() from the test thread.
            if (const int stall = m_stallMs.load(); stall > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(stall));
            std::lock_guard<std::mutex> lock(m_mutex);
            const std::string id = request.get_param_value("ID_Formular");
            // Every asked-for id is recorded, found or not, so tests can check which number went
            // out on the wire, for example "15" for form number -15.
            m_requested.push_back(id);
            const auto found = m_packages.find(id);
            if (found == m_packages.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "application/octet-stream");
        });
        // One request per connection: a connection the client keeps open
        // would hold the server's stop for its keep-alive time.
        m_server.set_keep_alive_max_count(1);
        // Bound and listening here: requests queue until the thread accepts them.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(); m_listened is set once it returns, including when
        // listening fails, so the destructor's wait cannot hang in that case.
        m_thread = std::thread([this] {
            m_server.listen_after_bind();
            m_listened = true;
        });
    }
    ~PackageServer()
    {
        // A stop asked for before the thread began to listen is lost, and the
        // listening that follows would never end.
        while (!m_server.is_running() && !m_listened)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server.stop();
        m_thread.join();
    }

    // The port is the one picked by bind_to_any_port in the constructor.
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // The key is the decimal id, compared as a string with the ID_Formular query value; a second
    // put for the same id replaces the package.
    void put(qint32 formId, const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_packages[std::to_string(formId)] = bytes.toStdString();
    }
    /// Every answer waits this long before it starts, as a server that hangs.
    void stall(int ms) { m_stallMs = ms; }
    // Returns a copy taken under the lock, since the handler appends from the server's own thread.
    std::vector<std::string> requested()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requested;
    }

private:
    // The server certificate lies beside the test CA the tests trust.
    static QByteArray certificate(const char* name)
    {
        return QFile::encodeName(QFileInfo(fvtest::FormsServerProcess::caFile()).absolutePath() + QLatin1Char('/')
                                 + QLatin1String(name));
    }

    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_packages;
    std::vector<std::string> m_requested;
    std::atomic<int> m_stallMs {0};
    std::atomic<bool> m_listened {false};
};

// Records the transfer sign the download asks for.
struct RecordingSurface final : TransferSign::Sign {
    // Appends each call, so a download that switches the sign on and off again leaves {true,
    // false}.
    void showTransfer(bool transferRunning) override { zert.append(transferRunning); }
    QList<bool> zert;
};

// Builds a short info part: a kind number, a text, two 32-bit numbers and a text. Kind 3 is
// accepted and kind 9 is refused. The four values land in the header's Extra as ExtraText2,
// ExtraValue1, ExtraValue2 and ExtraText3.
QByteArray shortInfo(qint16 kind, const QString& t2, qint32 v1, qint32 v2, const QString& t3)
{
    return fvtest::bytesOf([&](QIODevice& d) {
        BinaryRecord::Writer w(d);
        w.writeInt16(kind);
        w.writeAnsiText16(t2);
        w.writeInt32(v1);
        w.writeInt32(v2);
        w.writeAnsiText16(t3);
    });
}

// ExtraText1 is set here so that the full kind can be seen to overwrite the server header's own
// ExtraText1.
FormFileExtra fullExtra()
{
    FormFileExtra e;
    e.ExtraNumber = 3;
    e.ExtraText1 = QStringLiteral("eins");
    e.ExtraText2 = QStringLiteral("zwei");
    e.ExtraValue1 = -4;
    e.ExtraValue2 = 40;
    e.ExtraText3 = QStringLiteral("drei");
    e.ExtraBlock = QByteArray(12, '\x07');
    e.ExtraText6 = QStringLiteral("sechs");
    return e;
}

// Kind 2 followed by a complete extra record; the unpack puts the whole record in place of the
// header's Extra.
QByteArray fullInfo(const FormFileExtra& extra)
{
    return fvtest::bytesOf([&](QIODevice& d) {
        BinaryRecord::Writer w(d);
        w.writeInt16(2);
        FormFileRecords::write(w, extra);
    });
}

// The plain package layout: each part is preceded by its 32-bit byte count, the info part first
// and the PDF second.
QByteArray combined(const QByteArray& part1, const QByteArray& part2)
{
    return fvtest::bytesOf([&](QIODevice& d) {
        BinaryRecord::Writer w(d);
        w.writeInt32(static_cast<qint32>(part1.size()));
        w.writeBytes(part1);
        w.writeInt32(static_cast<qint32>(part2.size()));
        w.writeBytes(part2);
    });
}

// About 3 KB, so the PDF part is bigger than a single small read.
const QByteArray kPdf = QByteArray("%PDF-1.4\n% Formular\n") + QByteArray(3000, 'p') + QByteArray("\n%%EOF\n");

// The header the caller's table already holds for the form. Its ExtraText1 survives a short-kind
// unpack because the short info never touches that field.
FormFileHeader serverHeader(qint32 formId, qint32 publisherId)
{
    FormFileHeader h;
    h.FormId = formId;
    h.PublisherId = publisherId;
    h.FormName = QStringLiteral("Mietvertrag");
    h.Version = 3;
    h.FormText = QStringLiteral("Mietvertrag für Wohnraum");
    h.Extra.ExtraText1 = QStringLiteral("bleibt");
    return h;
}

// The two parts of a form file in the standard layout.
struct FormFile {
    FormFileHeader plainHeader;
    FormFileHeader innerHeader;
    QByteArray pdf;
};

class FormPackagesTest : public DataStoreTest {
public:
    /// The encryption of a package's plain bytes.
    QByteArray encryptedOf(const QByteArray& plain) const
    {
        const QString file = path(QStringLiteral("package.bin"));
        writeEncrypted(file, plain);
        const QByteArray bytes = readFile(file);
        QFile::remove(file);
        return bytes;
    }
    QByteArray package(const QByteArray& info, const QByteArray& pdf = kPdf) const
    {
        return encryptedOf(combined(info, pdf));
    }

protected:
    // The sign is registered before anything runs, so the download finds the recording surface.
    void SetUp() override
    {
        DataStoreTest::SetUp();
        signShown.emplace(&surface);
        modFileOperationsPart2::ServerAddressWrite::set(server.base());
        fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::caFile());
    }
    void TearDown() override
    {
        fvtest::FormsServerProcess::trustCa(QString());
        modFileOperationsPart2::ServerAddressWrite::set(QString());
        signShown.reset();
        DataStoreTest::TearDown();
    }

    static QString formFile(qint32 id) { return DataPath + QStringLiteral("/Formulare/%1.fvf").arg(id); }
    // Files only, sorted by name, so a test can check both the file name and that no other file
    // was left behind.
    static QStringList formsFolder()
    {
        return QDir(DataPath + QStringLiteral("/Formulare")).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Checks the layout of a form file as it reads. A 32-bit length and the plain header must end
    // exactly where that length says. A 32-bit length must then cover everything left in the file.
    // The encrypted part is decrypted through a scratch file and must hold a length-prefixed
    // header, a length-prefixed PDF and nothing more.
    FormFile readFormFile(const QString& file) const
    {
        FormFile result;
        QByteArray bytes = readFile(file);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        BinaryRecord::Reader in(buffer);
        const qint32 headerLength = in.readInt32();
        FormFileRecords::read(in, result.plainHeader);
        EXPECT_EQ(buffer.pos(), 4 + headerLength);
        const qint32 innerLength = in.readInt32();
        EXPECT_EQ(innerLength, in.bytesLeft());
        const QString innerFile = path(QStringLiteral("inner.bin"));
        fvtest::writeBytes(innerFile, in.readBytes(innerLength));
        EXPECT_TRUE(in.ok());
        QByteArray inner = decrypted(innerFile);
        QBuffer innerBuffer(&inner);
        innerBuffer.open(QIODevice::ReadOnly);
        BinaryRecord::Reader innerIn(innerBuffer);
        const qint32 innerHeaderLength = innerIn.readInt32();
        FormFileRecords::read(innerIn, result.innerHeader);
        EXPECT_EQ(innerBuffer.pos(), 4 + innerHeaderLength);
        result.pdf = innerIn.readBytes(innerIn.readInt32());
        EXPECT_TRUE(innerIn.ok());
        EXPECT_TRUE(innerBuffer.atEnd());
        return result;
    }

    PackageServer server;
    // The request layer's own downloader: the kind-12 address, https only.
    RequestTransport::NetworkDownloader downloader;
    RecordingSurface surface;
    // Held in an optional so that a test can reset it and run the download with no sign
    // registered.
    std::optional<platform::RegisteredRoles<TransferSign::Sign>> signShown;
};

// issuer goes into IssuerNumber, formNumber is passed to the unpack, requested is the id the
// server must see, fileName the .fvf name expected, and plainPublisher the publisher expected in
// the plain header only.
struct PackageCase {
    const char* name;
    qint32 issuer;
    qint32 formNumber;
    qint32 headerFormId;
    qint32 publisherId;
    bool fullKind;
    const char* requested;
    qint32 fileName;
    qint32 plainPublisher;
};

class UnpackPackageTest : public FormPackagesTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(UnpackPackageTest, WritesTheFormFileWithTheHeaderAndThePdf)
{
    const PackageCase& c = GetParam();
    IssuerNumber = c.issuer;
    const FormFileExtra extra = fullExtra();
    // The server is keyed by the absolute number, matching the unpack asking for 15 when given
    // -15.
    server.put(qAbs(c.formNumber), package(c.fullKind ? fullInfo(extra)
                                                      : shortInfo(3, QStringLiteral("a"), 1, 2, QStringLiteral("b"))));
    // The target is entry 1, so entry 0 stays a default header and a write to the wrong index
    // would show.
    QList<FormFileHeader> table = {FormFileHeader(), serverHeader(c.headerFormId, c.publisherId)};

    ASSERT_TRUE(F::UnpackFormDownload(downloader, c.formNumber, 1, table));

    EXPECT_EQ(server.requested(), std::vector<std::string>{c.requested});
    EXPECT_EQ(formsFolder(), QStringList{QStringLiteral("%1.fvf").arg(c.fileName)});
    const FormFile file = readFormFile(formFile(c.fileName));
    FormFileHeader expected = serverHeader(c.headerFormId, c.publisherId);
    if (c.fullKind) {
        expected.Extra = extra;
    } else {
        expected.Extra.ExtraText2 = QStringLiteral("a");
        expected.Extra.ExtraValue1 = 1;
        expected.Extra.ExtraValue2 = 2;
        expected.Extra.ExtraText3 = QStringLiteral("b");
    }
    // The encrypted header is compared before PublisherId is changed below, so it must carry the
    // server's publisher as it came.
    EXPECT_EQ(file.innerHeader, expected) << "the encrypted part keeps the server's publisher number";
    expected.PublisherId = c.plainPublisher;
    EXPECT_EQ(file.plainHeader, expected);
    EXPECT_EQ(table.at(1), expected) << "the caller's table sees the header that went into the file";
    EXPECT_EQ(file.pdf, kPdf);
    EXPECT_EQ(surface.zert, (QList<bool>{true, false}));
    // No temporary file may stay registered after a successful unpack.
    EXPECT_EQ(FVF().TempFileListCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(DataPath + QStringLiteral("/Data.rda")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnpackPackageTest,
    ::testing::Values(PackageCase{"ShortKind", 5, 15, 15, 7, false, "15", 15, 7},
                      PackageCase{"FullKind", 5, 15, 15, 7, true, "15", 15, 7},
                      PackageCase{"NoIssuerNegatesThePlainPublisher", -1, 15, 15, 7, false, "15", 15, -7},
                      PackageCase{"NegativeFormNumber", 5, -15, -15, 7, false, "15", 15, 7},
                      PackageCase{"NoIssuerPublisherAlreadyNegative", 0, 15, 15, -7, true, "15", 15, -7}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    /// The server's answer; empty for none (404).
    std::function<QByteArray(const FormPackagesTest&)> answer;
    /// 0: the result is false; otherwise the error number thrown.
    int error;
    // Whether the data-format message is expected on the prompt.
    bool message;
};

class RefusedPackageTest : public FormPackagesTest, public ::testing::WithParamInterface<RefusedCase> {};

QByteArray shortPackagePlain()
{
    return combined(shortInfo(3, QStringLiteral("a"), 1, 2, QStringLiteral("b")), kPdf);
}

TEST_P(RefusedPackageTest, WritesNothingAndKeepsTheExistingFormFile)
{
    const RefusedCase& c = GetParam();
    const QByteArray existing("bisherige Formulardatei");
    // A form file already exists under the target name; every refusal must leave its bytes and the
    // table entry as they were.
    fvtest::writeBytes(formFile(15), existing);
    const QByteArray answer = c.answer(*this);
    if (!answer.isEmpty())
        server.put(15, answer);
    QList<FormFileHeader> table = {serverHeader(15, 7)};

    bool result = true;
    // runtimeErrorOf gives 0 when nothing was thrown, and only then is the returned false checked.
    const int error = fvtest::runtimeErrorOf([&] { result = F::UnpackFormDownload(downloader, 15, 0, table); });

    EXPECT_EQ(error, c.error);
    if (error == 0) {
        EXPECT_FALSE(result);
    }
    EXPECT_EQ(readFile(formFile(15)), existing);
    EXPECT_EQ(formsFolder(), QStringList{QStringLiteral("15.fvf")});
    EXPECT_EQ(table.at(0), serverHeader(15, 7));
    EXPECT_EQ(prompt().shown().size(), c.message ? 1 : 0);
    if (c.message) {
        EXPECT_EQ(prompt().shown().at(0).text, QStringLiteral("Fehler im Datenformat (SendFormdata/DownloadSingeFile)"));
    }
    // The sign is switched off again even when the unpack returns false or throws.
    EXPECT_EQ(surface.zert, (QList<bool>{true, false}));
    EXPECT_EQ(FVF().TempFileListCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPackageTest,
    ::testing::Values(
        RefusedCase{"UnknownKind",
                    [](const FormPackagesTest& t) {
                        // Kind 9 is neither 2 nor 3: it is refused with a false result and the
                        // data-format message, not an error.
                        return t.package(shortInfo(9, QStringLiteral("a"), 1, 2, QStringLiteral("b")));
                    },
                    0, true},
        RefusedCase{"NotFound", [](const FormPackagesTest&) { return QByteArray(); }, 0, false},
        RefusedCase{"TruncatedPackage",
                    [](const FormPackagesTest& t) {
                        // Cutting 16 bytes off the encrypted package must make decryption fail
                        // rather than yield shorter plain bytes.
                        QByteArray bytes = t.encryptedOf(shortPackagePlain());
                        bytes.chop(16);
                        return bytes;
                    },
                    FileErrors::InvalidFileFormat, false},
        RefusedCase{"PartsCutShort",
                    [](const FormPackagesTest& t) {
                        QByteArray plain = shortPackagePlain();
                        // The plain bytes lose 10 from the PDF's end, so the PDF's byte count
                        // claims more than is left.
                        plain.chop(10);
                        return t.encryptedOf(plain);
                    },
                    FileErrors::InvalidFileFormat, false},
        RefusedCase{"InfoWithTrailingBytes",
                    [](const FormPackagesTest& t) {
                        // One stray byte after an accepted short info is refused: the info part
                        // must be used up exactly.
                        return t.package(shortInfo(3, QStringLiteral("a"), 1, 2, QStringLiteral("b")) + "x");
                    },
                    FileErrors::InvalidFileFormat, false},
        RefusedCase{"NotEncrypted", [](const FormPackagesTest&) { return QByteArray(64, 'k'); },
                    FileErrors::InvalidFileFormat, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign is the window's: a download while nothing shows it is a fault of
// the wiring, reported at its start and its end, and the form still arrives.
TEST_F(FormPackagesTest, WithoutATransferSignTheDownloadReportsTheWiringFault)
{
    signShown.reset();
    server.put(15, package(shortInfo(3, QStringLiteral("a"), 1, 2, QStringLiteral("b"))));
    QList<FormFileHeader> table = {serverHeader(15, 7)};
    // Records wiring faults while this object lives; the download must report the missing sign
    // once at its start and once at its end.
    const fvtest::WiringFaultRecorder faults;
    EXPECT_TRUE(F::UnpackFormDownload(downloader, 15, 0, table));
    EXPECT_EQ(fvtest::WiringFaultRecorder::names(), (QStringList {QStringLiteral("TransferSign"), QStringLiteral("TransferSign")}));
    EXPECT_EQ(formsFolder(), QStringList {QStringLiteral("15.fvf")});
}

TEST_F(FormPackagesTest, FullDiskWhileWriting_KeepsTheExistingFormFile)
{
    const QByteArray existing("bisherige Formulardatei");
    fvtest::writeBytes(formFile(15), existing);
    server.put(15, package(shortInfo(3, QStringLiteral("a"), 1, 2, QStringLiteral("b"))));
    QList<FormFileHeader> table = {serverHeader(15, 7)};
    {
        // The failure lasts only for this block, so the retry below writes normally.
        const platform::ScopedWriteFailure failure(100);
        EXPECT_EQ(fvtest::runtimeErrorOf([&] { F::UnpackFormDownload(downloader, 15, 0, table); }),
                  platform::Err::DiskFull);
    }
    EXPECT_EQ(readFile(formFile(15)), existing);
    EXPECT_EQ(formsFolder(), QStringList{QStringLiteral("15.fvf")});
    EXPECT_EQ(table.at(0), serverHeader(15, 7));
    EXPECT_EQ(surface.zert, (QList<bool>{true, false}));

    EXPECT_TRUE(F::UnpackFormDownload(downloader, 15, 0, table)) << "the next download succeeds";
    // Reading the new file's header gives back what the unpack put in the caller's table.
    EXPECT_EQ(F::ReadFormHeader(formFile(15), false), table.at(0));
}

// A server that stops answering: the download gives up after the wait the
// user set for the server (item 31), as every request does, not minutes later.
TEST_F(FormPackagesTest, StalledServer_GivesUpAfterTheWebTimeOut)
{
    modFileOperationsPart2::setConfigItem(ConfigItem::WebTimeout, QVariant::fromValue(qint16(1)));
    server.put(15, package(shortInfo(3, QStringLiteral("a"), 1, 2, QStringLiteral("b"))));
    // The stall of 3500 ms is longer than the 2500 ms the test allows, so passing shows that the
    // configured wait ended the request and not the server.
    server.stall(3500);
    QList<FormFileHeader> table = {serverHeader(15, 7)};
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(F::UnpackFormDownload(downloader, 15, 0, table));
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(formsFolder().isEmpty());
    EXPECT_EQ(table.at(0), serverHeader(15, 7));
    SystemData.Clear();
}

TEST_F(FormPackagesTest, IndexOutsideTheTable_IsSubscriptOutOfRange)
{
    QList<FormFileHeader> table = {serverHeader(15, 7)};
    // The index is checked before any request is made, so the server must never see one.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { F::UnpackFormDownload(downloader, 15, 1, table); }),
              platform::Err::SubscriptOutOfRange);
    EXPECT_TRUE(server.requested().empty());
}

} // namespace

} // namespace form_packages_test
