// An open that can be given up: the reading thread stops at the
// preparation's next step, what it read is dropped, and the next open of the
// same file is whole. Also in the ThreadSanitizer program, since the stop
// flag and the readings cross threads.
#include "ViewerFixture.h"
#include "support/CasePrinter.h"
#include "viewer/QpdfForms.h"

#include <gtest/gtest.h>

#include <memory>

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
