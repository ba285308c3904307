// An open that can be given up: the reading thread stops at the
// preparation's next step, what it read is dropped, and the next open of the
// same file is whole. Also in the ThreadSanitizer program, since the stop
// flag and the readings cross threads.
#include "ViewerFixture.h"
#include "support/CasePrinter.h"
#include "support/PreparationPace.h"
#include "viewer/QpdfForms.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <optional>

namespace fvtest::viewer_opening_test {

namespace {

// Far longer than any test waits: only the stop flag ends such a step.
constexpr int kEndlessStepMs = 600000;
constexpr int kEndsWithinMs = 20000;

} // namespace

struct GivenUpCase {
    const char* name;
    /// Gives up while the reading thread sits in the preparation, else
    /// before it could have begun.
    bool whilePreparing;
    /// Gives up by dropping the opening, else by cancel() and finish().
    bool byDropping;
};

class OpeningGivenUp : public ViewerFixture, public ::testing::WithParamInterface<GivenUpCase> {};

TEST_P(OpeningGivenUp, ThreadEndsGivesNoDocumentAndTheNextOpenIsWhole)
{
    const GivenUpCase& c = GetParam();
    const QString file = writeForm(TestForms::ManyFields);
    {
        const viewer::QpdfForms::ScopedPreparationStepDelay slow(kEndlessStepMs);
        auto opening = std::make_unique<viewer::ViewerDocument::Opening>(file);
        if (c.whilePreparing) {
            EXPECT_FALSE(opening->waitLoaded(200));
        }
        if (c.byDropping) {
            opening.reset();
        } else {
            opening->cancel();
            ASSERT_TRUE(opening->waitLoaded(kEndsWithinMs)) << "the reading went on after the open was given up";
            QString error;
            EXPECT_EQ(opening->finish(&error), nullptr);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }

    viewer::ViewerDocument::Opening again(file);
    ASSERT_TRUE(again.waitLoaded(kEndsWithinMs));
    QString error;
    const std::shared_ptr<viewer::ViewerDocument> doc = again.finish(&error);
    ASSERT_NE(doc, nullptr) << error.toStdString();
    const std::shared_ptr<viewer::ViewerDocument> plain = viewer::ViewerDocument::open(file);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(doc->pageCount(), plain->pageCount());
    EXPECT_EQ(doc->fieldCount(), plain->fieldCount());
    EXPECT_GT(doc->fieldCount(), 0);
    EXPECT_EQ(avdoc->ShowInWindowEx(doc, QString(), container.get(), 2, 1, 0, 7, 5, 50), -1);
    EXPECT_EQ(avdoc->document(), doc);
}

INSTANTIATE_TEST_SUITE_P(Moments, OpeningGivenUp,
                         ::testing::ValuesIn(std::vector<GivenUpCase> {
                             {"AtOnceCancelled", false, false},
                             {"WhilePreparingCancelled", true, false},
                             {"WhilePreparingDropped", true, true},
                         }),
                         fvtest::CaseName {});

struct SameAsPlainCase {
    const char* name;
    TestForms::Kind kind;
    /// The preparation rewrites the file: what the rendering library read
    /// of the file's own bytes gives way to the rewritten ones.
    bool rewritten;
};

class OpeningReadsAsThePlainOpen : public ViewerFixture, public ::testing::WithParamInterface<SameAsPlainCase> {};

TEST_P(OpeningReadsAsThePlainOpen, SameFieldsAndFirstPage)
{
    const SameAsPlainCase& c = GetParam();
    const QString file = writeForm(c.kind);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    ASSERT_EQ(viewer::QpdfForms::prepare(read.readAll()).bytes.isEmpty(), !c.rewritten);

    viewer::ViewerDocument::Opening opening(file);
    ASSERT_TRUE(opening.waitLoaded(kEndsWithinMs));
    QString error;
    const std::shared_ptr<viewer::ViewerDocument> doc = opening.finish(&error);
    ASSERT_NE(doc, nullptr) << error.toStdString();
    const std::shared_ptr<viewer::ViewerDocument> plain = viewer::ViewerDocument::open(file);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(doc->renderPage(0, 72, 72), plain->renderPage(0, 72, 72));
    ASSERT_EQ(doc->fieldCount(), plain->fieldCount());
    for (int i = 0; i < plain->fieldCount(); ++i)
        EXPECT_EQ(doc->valueAsString(i), plain->valueAsString(i)) << "field " << i;
}

INSTANTIATE_TEST_SUITE_P(Forms, OpeningReadsAsThePlainOpen,
                         ::testing::ValuesIn(std::vector<SameAsPlainCase> {
                             {"BytesKept", TestForms::ManyFields, false},
                             {"FontsCompleted", TestForms::FontWithoutEncoding, true},
                         }),
                         fvtest::CaseName {});

struct FailingOpenCase {
    const char* name;
    /// The file: a test form of this kind, else these bytes, else none.
    std::optional<TestForms::Kind> kind;
    const char* bytes;
};

class OpeningFails : public ViewerFixture, public ::testing::WithParamInterface<FailingOpenCase> {};

TEST_P(OpeningFails, NoDocumentAndThePlainOpensReason)
{
    const FailingOpenCase& c = GetParam();
    const QString file = c.kind ? writeForm(*c.kind)
        : c.bytes               ? writeFile(QStringLiteral("form.pdf"), c.bytes)
                                : path(QStringLiteral("form.pdf"));
    viewer::ViewerDocument::Opening opening(file);
    ASSERT_TRUE(opening.waitLoaded(kEndsWithinMs));
    QString error;
    EXPECT_EQ(opening.finish(&error), nullptr);
    QString plainError;
    EXPECT_EQ(viewer::ViewerDocument::open(file, &plainError), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(error, plainError);
}

INSTANTIATE_TEST_SUITE_P(Files, OpeningFails,
                         ::testing::ValuesIn(std::vector<FailingOpenCase> {
                             {"PasswordProtected", TestForms::PasswordProtected, nullptr},
                             {"NoPdf", std::nullopt, "Kein PDF, nur Text.\n"},
                             {"Missing", std::nullopt, nullptr},
                         }),
                         fvtest::CaseName {});

TEST_F(ViewerFixture, ShowInWindowEx_NoDocumentFailsWithItsReason)
{
    ASSERT_TRUE(open(TestForms::Plain));
    EXPECT_EQ(avdoc->ShowInWindowEx(nullptr, viewer::ViewerDocument::passwordProtectedText(), container.get(), 2, 1,
                                    0, 7, 5, 50),
              0);
    EXPECT_EQ(avdoc->lastOpenReason(), viewer::ViewerDocument::passwordProtectedText());
    EXPECT_EQ(avdoc->document(), nullptr);
}

} // namespace fvtest::viewer_opening_test
