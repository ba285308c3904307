// The product key is one name: a second spelling of it drifts apart from the
// first the day someone renames the product.
#include "platform/ProgramSettings.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace product_key_spelling_test {

namespace {

TEST(ProductKeySpelling, OnlyProgramSettingsSpellsTheKey)
{
    // The key's own words, without the separators a literal may escape.
    const QString words = ProgramSettings::ProductKey.section(QLatin1Char('\\'), -2, -2);
    ASSERT_FALSE(words.isEmpty());
    const QString sources = QStringLiteral(FV_SOURCE_DIR "/src");
    QStringList spelling;
    int read = 0;
    QDirIterator it(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        ++read;
        const bool home = file.endsWith(QLatin1String("/platform/ProgramSettings.h"));
        if (!home && QString::fromUtf8(f.readAll()).contains(words))
            spelling.append(file.mid(sources.size() + 1));
    }
    EXPECT_GT(read, 100) << "the sources were not found";
    EXPECT_TRUE(spelling.isEmpty()) << spelling.join(QLatin1Char(' ')).toStdString();
}

} // namespace

} // namespace product_key_spelling_test
