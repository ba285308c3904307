#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TestForms.h"
#include "viewer/QpdfForms.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <poppler-qt6.h>

using namespace fvtest;
using namespace viewer;

namespace {

const QpdfForms::WidgetFacts* find(const QpdfForms::FormFacts& facts, const QString& field, int occurrence = 0)
{
    for (const auto& w : facts.widgets)
        if (w.key.field == field && w.key.occurrence == occurrence)
            return &w;
    return nullptr;
}

TEST(QpdfFormsTest, Facts_OfTheFullForm)
{
    const auto facts = QpdfForms::readFacts(TestForms::bytes(TestForms::FullForm));
    // Three radio widgets make three more than fields.
    EXPECT_EQ(facts.widgets.size(), TestForms::fieldNames(TestForms::FullForm).size() + 2);
    ASSERT_NE(find(facts, QStringLiteral("Betrag")), nullptr);
    EXPECT_EQ(find(facts, QStringLiteral("Betrag"))->background, (QList<double>{1, 1, 0.6}));
    EXPECT_FALSE(find(facts, QStringLiteral("Name"))->background.has_value());
    EXPECT_EQ(find(facts, QStringLiteral("Zustimmung"))->onState, QStringLiteral("Ja"));
    EXPECT_EQ(find(facts, QStringLiteral("Zahlart"), 2)->onState, QStringLiteral("Rechnung"));
    EXPECT_EQ(find(facts, QStringLiteral("Zahlart"), 2)->key.page, 0);
    EXPECT_EQ(find(facts, QStringLiteral("Datum"))->key.page, 1);
    EXPECT_EQ(find(facts, QStringLiteral("Intern"))->annotFlags, 2);
    EXPECT_EQ(find(facts, QStringLiteral("Entwurf"))->annotFlags, 0);
    EXPECT_EQ(facts.calculationOrder, QStringList{QStringLiteral("Gesamt")});
}

TEST(QpdfFormsTest, Rewrite_SetsFlagsAndBackgroundOfTheNamedWidgetOnly)
{
    const QByteArray before = TestForms::bytes(TestForms::OnePage);
    QpdfForms::WidgetUpdate u;
    u.key = {0, QStringLiteral("Vorname"), 0};
    u.annotFlags = 2;
    u.background = {0.5};
    const auto facts = QpdfForms::readFacts(QpdfForms::rewrite(before, {u}, false));
    EXPECT_EQ(find(facts, QStringLiteral("Vorname"))->annotFlags, 2);
    EXPECT_EQ(find(facts, QStringLiteral("Vorname"))->background, QList<double>{0.5});
    EXPECT_EQ(find(facts, QStringLiteral("Nachname"))->annotFlags, 4);
}

struct BrokenCase {
    const char* name;
    std::function<QByteArray()> bytes;
};

class QpdfFormsBrokenTest : public EnvironmentTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(QpdfFormsBrokenTest, BrokenInput_GivesNothingOrAReadablePdf)
{
    const QByteArray bytes = GetParam().bytes();
    const auto facts = QpdfForms::readFacts(bytes);
    EXPECT_LE(facts.widgets.size(), 40);
    const QString target = path(QStringLiteral("ziel.pdf"));
    if (QpdfForms::rewriteToFile(bytes, {}, target)) {
        EXPECT_NE(Poppler::Document::load(target), nullptr);
    } else {
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    const QByteArray flat = QpdfForms::rewrite(bytes, {}, true);
    if (!flat.isEmpty()) {
        EXPECT_NE(Poppler::Document::loadFromData(flat), nullptr);
    }
}

QByteArray randomBytes()
{
    QRandomGenerator gen(4711);
    QByteArray b(4096, '\0');
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QpdfFormsBrokenTest,
    ::testing::Values(BrokenCase{"Empty", [] { return QByteArray(); }},
                      BrokenCase{"HeaderOnly", [] { return QByteArray("%PDF-1.7\n"); }},
                      BrokenCase{"Random", randomBytes},
                      BrokenCase{"TruncatedForm",
                                 [] {
                                     const QByteArray b = TestForms::bytes(TestForms::FullForm);
                                     return b.left(b.size() / 2);
                                 }},
                      BrokenCase{"CorruptedXref",
                                 [] {
                                     QByteArray b = TestForms::bytes(TestForms::FullForm);
                                     const qsizetype x = b.lastIndexOf("xref");
                                     if (x > 0)
                                         b.replace(x, 40, QByteArray(40, '#'));
                                     return b;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
