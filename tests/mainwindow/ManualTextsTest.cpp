// What the manual says of the program's values, against the values the
// program uses.
#include "MainWindowFixture.h"

#include "clientui/LoginState.h"
#include "datastore/ConfigItem.h"
#include "datastore/modFileOperationsPart2.h"

#include <QFile>
#include <QRegularExpression>

namespace fvtest::manual_texts_test {
namespace {

/// The manual's text without its markup, one blank between words.
QString manualText()
{
    QFile f(QStringLiteral(FV_SOURCE_DIR "/manual/Handbuch.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    text.replace(QStringLiteral("&bdquo;"), QStringLiteral("„")).replace(QStringLiteral("&ldquo;"), QStringLiteral("“"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return text.simplified();
}

/// The manual's sentences that contain `words`.
QStringList sentencesWith(const QString& words)
{
    QStringList out;
    for (const QString& s : manualText().split(QRegularExpression(QStringLiteral("(?<=[.;])\\s"))))
        if (s.contains(words))
            out << s;
    return out;
}

using ManualTextsTest = MainWindowTest;

TEST_F(ManualTextsTest, LoginValidityOfANewInstallationAndWithoutAValueIsWhatTheManualSays)
{
    // A new installation: the configuration the start writes when there is none.
    QFile::remove(modFileOperationsPart2::SystemDataFile());
    SystemData.Clear();
    modFileOperationsPart2::LoadSystemData();
    const qint32 fresh = LoginState::LoginValidity();
    const QStringList saidFresh = sentencesWith(QStringLiteral("neue Installation"));
    ASSERT_EQ(saidFresh.size(), 1) << manualText().toStdString();
    EXPECT_TRUE(saidFresh.at(0).contains(QStringLiteral(" %1 Minuten").arg(fresh))) << saidFresh.at(0).toStdString();

    SystemData.Remove(int(ConfigItem::LoginValidity), true);
    const qint32 missing = LoginState::LoginValidity();
    const QStringList saidMissing = sentencesWith(QStringLiteral("keine Gültigkeitsdauer"));
    ASSERT_EQ(saidMissing.size(), 1);
    EXPECT_TRUE(saidMissing.at(0).contains(QStringLiteral(" %1 Minuten").arg(missing))) << saidMissing.at(0).toStdString();
    EXPECT_NE(fresh, missing);
}

} // namespace
} // namespace fvtest::manual_texts_test
