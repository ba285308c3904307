// A font's stream from arbitrary bytes, put into a small form where the step
// that makes a document safe judges it: as the ToUnicode map of a composite
// font, as the TrueType program of a composite font and as that of a simple
// WinAnsi font. The step ends and throws nothing; when it completed the form
// by appending to it, the result needs nothing more.
#include "FuzzFiles.h"

#include "viewer/QpdfForms.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

enum class Place { Map,
                   CompositeProgram,
                   SimpleProgram };

QByteArray stream(const QByteArray& data, const QByteArray& extra = {})
{
    return "<< /Length " + QByteArray::number(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// Maps every code to the character of the same number: what the program
// has then decides.
QByteArray identityMap()
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
           "1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\nendcmap\nend\nend\n";
}

QByteArray formWith(const QByteArray& data, Place place)
{
    QList<QByteArray> objects;
    objects.append("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [ 6 0 R ] /DA (/F1 0 Tf 0 g)"
                   " /DR << /Font << /F1 5 0 R >> >> >> >>");
    objects.append("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Annots [ 6 0 R ] >>");
    const QByteArray descriptor = "/FontDescriptor << /Type /FontDescriptor /FontName /F /Flags 32"
                                  " /FontBBox [ 0 -200 1000 900 ] /ItalicAngle 0 /Ascent 900 /Descent -200"
                                  " /CapHeight 700 /StemV 80 /FontFile2 4 0 R >>";
    switch (place) {
    case Place::Map:
        objects.append(stream(data));
        objects.append("<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /ToUnicode 4 0 R"
                       " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /F"
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                       " /DW 500 /CIDToGIDMap /Identity >> ] >>");
        break;
    case Place::CompositeProgram:
        objects.append(stream(data, " /Length1 " + QByteArray::number(data.size())));
        objects.append("<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /ToUnicode 7 0 R"
                       " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /F"
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                       + descriptor + " /DW 500 /CIDToGIDMap /Identity >> ] >>");
        break;
    case Place::SimpleProgram:
        objects.append(stream(data, " /Length1 " + QByteArray::number(data.size())));
        objects.append("<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding " + descriptor + " >>");
        break;
    }
    objects.append("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Feld) /P 3 0 R /Rect [ 10 10 190 40 ]"
                   " /F 4 /Ff 4096 /DA (/F1 10 Tf 0 g) >>");
    objects.append(stream(identityMap()));
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype at : offsets)
        pdf += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const Place place : {Place::Map, Place::CompositeProgram, Place::SimpleProgram}) {
        const QByteArray form = formWith(input, place);
        const viewer::QpdfForms::Prepared prepared = viewer::QpdfForms::prepare(form);
        if (prepared.appended)
            FUZZ_CHECK(viewer::QpdfForms::prepare(prepared.bytes).bytes.isEmpty());
    }
    return 0;
}
