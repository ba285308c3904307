// The RTF-subset converter and the AVI reader.
#include "adspanel/AviReader.h"
#include "adspanel/RtfToHtml.h"
#include "support/AviBuilder.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

namespace rtf_avi_test {

struct RtfCase {
    const char* name;
    const char* rtf;
    const char* html;
};

class RtfConvert : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfConvert, Html)
{
    EXPECT_EQ(RtfToHtml::convert(QString::fromUtf8(GetParam().rtf)), QString::fromUtf8(GetParam().html));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RtfConvert,
    ::testing::Values(
        RtfCase{"PlainRun", R"({\rtf1 Hallo Welt})", "<span>Hallo Welt</span>"},
        RtfCase{"BoldGroupEndsWithGroup", R"({\rtf1 a{\b b}c})",
                R"(<span>a</span><span style="font-weight:bold">b</span><span>c</span>)"},
        RtfCase{"BoldZeroEndsBold", R"({\rtf1\b a\b0 b})",
                R"(<span style="font-weight:bold">a</span><span>b</span>)"},
        RtfCase{"ItalicUnderlineAndUlnone", R"({\rtf1\i\ul a\ulnone b\i0 c})",
                R"(<span style="font-style:italic;text-decoration:underline">a</span>)"
                R"(<span style="font-style:italic">b</span><span>c</span>)"},
        RtfCase{"PlainResets", R"({\rtf1\b\fs40 a\plain b})",
                R"(<span style="font-weight:bold;font-size:20pt">a</span><span>b</span>)"},
        RtfCase{"ParLineTab", R"({\rtf1 a\par b\line c\tab d})",
                "<span>a</span><br><span>b</span><br><span>c&nbsp;&nbsp;&nbsp;&nbsp;d</span>"},
        RtfCase{"ColourTable", R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}\cf2 x\cf0 y})",
                R"(<span style="color:#0000ff">x</span><span>y</span>)"},
        RtfCase{"HexBytesAreWindows1252", R"({\rtf1 M\'e4rz \'80})", "<span>März €</span>"},
        RtfCase{"UnicodeSkipsItsFallback", R"({\rtf1 \u8364?x\u-3913?})", "<span>€x\xef\x82\xb7</span>"},
        RtfCase{"SurrogatePairJoined", R"({\rtf1 \u-10179?\u-8704?})", "<span>\xf0\x9f\x98\x80</span>"},
        RtfCase{"LoneSurrogatesReplaced", R"({\rtf1 \u-9158?a\u-10179?b})",
                "<span>\xef\xbf\xbd" "a\xef\xbf\xbd" "b</span>"},
        RtfCase{"UnicodeFallbackAsHexByte", R"({\rtf1 \u228\'e4!})", "<span>ä!</span>"},
        RtfCase{"FontTableSkipped", R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1 Courier;}}\f0 x})",
                "<span>x</span>"},
        RtfCase{"StarGroupSkipped", R"({\rtf1{\*\generator Riched20;}x})", "<span>x</span>"},
        RtfCase{"PictureAndObjectSkipped", R"({\rtf1 a{\pict\pngblip 89504e47}{\object\objemb x}b})",
                "<span>ab</span>"},
        RtfCase{"MarkupInTextIsEscaped", R"({\rtf1 <b>&"</b>})", "<span>&lt;b&gt;&amp;&quot;&lt;/b&gt;</span>"},
        RtfCase{"EscapedBracesAndBackslash", R"({\rtf1 \{x\}\\})", "<span>{x}\\</span>"},
        RtfCase{"UnbalancedBraces", R"({\rtf1 a}}}b{)", "<span>ab</span>"},
        RtfCase{"LineBreaksInSourceIgnored", "{\\rtf1 a\r\nb}", "<span>ab</span>"},
        RtfCase{"UnknownWordsIgnored", R"({\rtf1\deff0\viewkind4 x})", "<span>x</span>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfDetect, OnlyTextsBeginningWithRtfAreRichText)
{
    // Only the exact prefix counts; a leading blank is enough to make the text plain.
    EXPECT_TRUE(RtfToHtml::isRtf(QStringLiteral("{\\rtf1 x}")));
    EXPECT_FALSE(RtfToHtml::isRtf(QStringLiteral(" {\\rtf1 x}")));
    EXPECT_FALSE(RtfToHtml::isRtf(QStringLiteral("Hallo")));
}

TEST(RtfDetect, DeepNestingDoesNotOverflow)
{
    // 100000 nested groups; conversion must finish without exhausting the stack.
    const QString deep = QStringLiteral("{\\rtf1 ") + QString(100000, QLatin1Char('{')) + QStringLiteral("x")
        + QString(100000, QLatin1Char('}'));
    EXPECT_TRUE(RtfToHtml::convert(deep).contains(QLatin1Char('x')));
}

// --- AVI ------------------------------------------------------------------------

namespace {

// Draws frames 0 to index in order on the same canvas, because a delta frame draws over the frame
// before it.
std::vector<std::uint32_t> frameAt(const AviReader& reader, int index)
{
    std::vector<std::uint32_t> canvas;
    for (int i = 0; i <= index; ++i)
        EXPECT_TRUE(reader.drawFrame(i, canvas)) << i;
    return canvas;
}

} // namespace

TEST(AviReaderFrames, Uncompressed24Bit_FramesInOrder)
{
    fvtest::AviSpec s;
    s.width = 3;
    s.height = 2;
    s.microsPerFrame = 50000;
    s.frames = {fvtest::aviSolid24(3, 2, 0xFF0000), fvtest::aviSolid24(3, 2, 0x0000FF)};
    AviReader reader;
    ASSERT_TRUE(reader.open(fvtest::aviFile(s)));
    EXPECT_EQ(reader.width(), 3);
    EXPECT_EQ(reader.height(), 2);
    EXPECT_EQ(reader.frameCount(), 2);
    // 50000 microseconds per frame give 50 ms.
    EXPECT_EQ(reader.frameIntervalMs(), 50);
    EXPECT_EQ(frameAt(reader, 0), std::vector<std::uint32_t>(6, 0xFFFF0000u));
    EXPECT_EQ(frameAt(reader, 1), std::vector<std::uint32_t>(6, 0xFF0000FFu));
}

TEST(AviReaderFrames, Palette8Bit_BottomRowFirstInFile)
{
    fvtest::AviSpec s;
    s.width = 2;
    s.height = 2;
    s.bitCount = 8;
    s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Rows are stored bottom first and padded to four bytes: the bottom row holds indices 0 and 1,
    // the top row 2 and 3, so the canvas reads green, blue, black, red from the top.
    s.frames = {QByteArray("\x00\x01\x00\x00\x02\x03\x00\x00", 8)};
    AviReader reader;
    ASSERT_TRUE(reader.open(fvtest::aviFile(s)));
    EXPECT_EQ(frameAt(reader, 0), (std::vector<std::uint32_t>{0xFF00FF00u, 0xFF0000FFu, 0xFF000000u, 0xFFFF0000u}));
}

TEST(AviReaderFrames, Rle8_RunsEscapesAndDeltaFramesDrawOverThePrevious)
{
    fvtest::AviSpec s;
    s.width = 4;
    s.height = 2;
    s.bitCount = 8;
    s.compression = 1;
    s.palette = {0x000000, 0xFF0000, 0x00FF00};
    // Frame 1: bottom row four of colour 1, end of line, top row an absolute
    // run of 3 (2, 1, 2) padded to a word, end of bitmap.
    // Frame 2: a delta of (1, 1) to the top row, one pixel of colour 0.
    s.frames = {QByteArray("\x04\x01\x00\x00\x00\x03\x02\x01\x02\x00\x00\x01", 12),
                QByteArray("\x00\x02\x01\x01\x01\x00\x00\x01", 8)};
    AviReader reader;
    ASSERT_TRUE(reader.open(fvtest::aviFile(s)));
    const std::uint32_t r = 0xFFFF0000u, g = 0xFF00FF00u, k = 0xFF000000u;
    // The canvas is top row first: the absolute run 2, 1, 2 and then black at the fourth pixel,
    // then four of colour 1.
    EXPECT_EQ(frameAt(reader, 0), (std::vector<std::uint32_t>{g, r, g, k, r, r, r, r}));
    // The delta lands on the top row's second pixel, which turns black; every other pixel keeps
    // frame 0.
    EXPECT_EQ(frameAt(reader, 1), (std::vector<std::uint32_t>{g, k, g, k, r, r, r, r}));
}

TEST(AviReaderFrames, FrameShorterThanItsSize_DoesNotDraw)
{
    fvtest::AviSpec s;
    // Ten bytes where a 4 x 2 frame of 24 bits needs 24.
    s.frames = {fvtest::aviSolid24(4, 2, 0xFF0000).left(10)};
    AviReader reader;
    ASSERT_TRUE(reader.open(fvtest::aviFile(s)));
    std::vector<std::uint32_t> canvas;
    EXPECT_FALSE(reader.drawFrame(0, canvas));
    // Index 1 is past the single frame.
    EXPECT_FALSE(reader.drawFrame(1, canvas));
}

using fvtest::PrintTo;

// Clips made to write outside the canvas: each opens, and its frame either
// draws the canvas given or is refused, never touching memory beside it.
struct AviHostileCase {
    const char* name;
    int width;
    int height;
    int compression;
    QByteArray frame;
    bool draws;
    // Only compared when draws is true.
    std::vector<std::uint32_t> expected; ///< the canvas after a frame that draws
};

class AviHostile : public ::testing::TestWithParam<AviHostileCase> {};

TEST_P(AviHostile, FrameStaysInsideTheCanvas)
{
    const AviHostileCase& c = GetParam();
    fvtest::AviSpec s;
    s.width = c.width;
    s.height = c.height;
    s.bitCount = 8;
    s.compression = c.compression;
    s.palette = {0x000000, 0xFF0000};
    // Two copies, so the second draw runs over what the first left on the canvas.
    s.frames = {c.frame, c.frame};
    AviReader reader;
    ASSERT_TRUE(reader.open(fvtest::aviFile(s)));
    std::vector<std::uint32_t> canvas;
    for (int i = 0; i < reader.frameCount(); ++i) {
        EXPECT_EQ(reader.drawFrame(i, canvas), c.draws) << i;
        // The canvas always has width times height pixels, even when the frame is refused.
        ASSERT_EQ(canvas.size(), std::size_t(c.width) * std::size_t(c.height));
        if (c.draws) {
            EXPECT_EQ(canvas, c.expected) << i;
        }
    }
}

namespace {

constexpr std::uint32_t kR = 0xFFFF0000u;
constexpr std::uint32_t kK = 0xFF000000u;

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Clips, AviHostile,
    ::testing::Values(
        AviHostileCase {"Rle8RunPastRowEnd", 4, 2, 1, QByteArray("\x05\x01\x00\x01", 4), false, {}},
        AviHostileCase {"Rle8RunPastLastRowEnd", 4, 2, 1, QByteArray("\x00\x00\x04\x01\x01\x01", 6), false, {}},
        AviHostileCase {"Rle8AbsoluteRunPastRowEnd", 4, 2, 1, QByteArray("\x00\x05\x01\x01\x01\x01\x01\x00", 8), false, {}},
        AviHostileCase {"Rle8DeltaPastRightEdgeThenRun", 4, 2, 1, QByteArray("\x00\x02\xff\x00\x01\x01", 6), false, {}},
        AviHostileCase {"Rle8DeltaPastRightEdgeThenNextRow", 4, 2, 1, QByteArray("\x00\x02\xff\x00\x00\x00\x02\x01\x00\x01", 10), true, {kR, kR, kK, kK, kK, kK, kK, kK}},
        AviHostileCase {"Rle8DeltaBelowLastRow", 4, 2, 1, QByteArray("\x00\x02\x00\xff\x04\x01", 6), true,
                        std::vector<std::uint32_t>(8, kK)},
        AviHostileCase {"Rle8RowsBeyondTheHeight", 4, 2, 1,
                        QByteArray("\x00\x00\x00\x00\x00\x00\x04\x01", 8), true,
                        std::vector<std::uint32_t>(8, kK)},
        // About 9 million runs of 255 pixels: a column counter that only grows
        // passes INT_MAX and wraps to a negative column that passes x < width.
        AviHostileCase {"Rle8NineMillionRuns", 4096, 1, 1, QByteArray("\xff\x01", 2).repeated(9000000), false, {}},
        AviHostileCase {"Rle8NineMillionDeltas", 4096, 1, 1, QByteArray("\x00\x02\xff\x00", 4).repeated(4500000) + QByteArray("\x01\x01", 2), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AviBadCase {
    const char* name;
    QByteArray file;
};

class AviRefused : public ::testing::TestWithParam<AviBadCase> {};

TEST_P(AviRefused, DoesNotOpen)
{
    AviReader reader;
    EXPECT_FALSE(reader.open(GetParam().file));
}

namespace {

// A valid one-frame 4 x 2 clip of 24 bits, changed only by the given function.
QByteArray avi(void (*change)(fvtest::AviSpec&))
{
    fvtest::AviSpec s;
    s.frames = {fvtest::aviSolid24(4, 2, 0xFF0000)};
    change(s);
    return fvtest::aviFile(s);
}

} // namespace

// The width and pixel cases lie beyond the reader's caps; a height of -5000 is refused although
// negative.
INSTANTIATE_TEST_SUITE_P(
    Files, AviRefused,
    ::testing::Values(
        AviBadCase {"Empty", QByteArray()},
        AviBadCase {"NotRiff", QByteArray("RIFX\x04\x00\x00\x00"
                                          "AVI ",
                                          12)},
        AviBadCase {"WaveFile", QByteArray("RIFF\x04\x00\x00\x00WAVE", 12)},
        AviBadCase {"SixteenBits", avi([](fvtest::AviSpec& s) { s.bitCount = 16; })},
        AviBadCase {"Bitfields", avi([](fvtest::AviSpec& s) { s.compression = 3; })},
        AviBadCase {"Rle8With24Bits", avi([](fvtest::AviSpec& s) { s.compression = 1; })},
        AviBadCase {"ZeroWidth", avi([](fvtest::AviSpec& s) { s.width = 0; })},
        AviBadCase {"HugeWidth", avi([](fvtest::AviSpec& s) { s.width = 5000; })},
        AviBadCase {"TooManyPixels", avi([](fvtest::AviSpec& s) { s.width = s.height = 4000; })},
        AviBadCase {"NoFrames", avi([](fvtest::AviSpec& s) { s.frames.clear(); })},
        AviBadCase {"RiffSizeBeyondFile", avi([](fvtest::AviSpec&) {}).left(60)},
        AviBadCase {"FrameChunkSizeBeyondFile",
                    [] {
                        QByteArray file = avi([](fvtest::AviSpec&) {});
                        // The last "00db" is the frame's chunk id; the next four bytes are its
                        // size, overwritten with 0x7FFFFFF0.
                        const qsizetype frame = file.lastIndexOf("00db");
                        file.replace(frame + 4, 4, fvtest::aviU32(0x7FFFFFF0));
                        return file;
                    }()},
        AviBadCase {"HeightLiesBeyondTheCaps", avi([](fvtest::AviSpec& s) { s.height = -5000; })},
        AviBadCase {"Rle4", avi([](fvtest::AviSpec& s) {
                        s.bitCount = 4;
                        s.compression = 2;
                        s.frames = {QByteArray("\xff\x11\x00\x02\xff\xff\x00\x01", 8)};
                    })}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace rtf_avi_test
