/*
 * Writes a small PDF by hand, as bytes. It holds a catalog with a form, one page, a ToUnicode map
 * stream, one composite font, and one text-field widget per field. Objects are appended in their
 * number order (1 catalog, 2 pages, 3 page, 4 map, 5 font, 6 onward fields), so the references
 * written into earlier objects ("2 0 R", "4 0 R", "5 0 R") hold only while that order stays. The
 * cross-reference table is built from the byte offsets recorded while each object is appended.
 */
#include "support/SharedFontForm.h"

#include <QList>
#include <QString>

namespace fvtest {

namespace {

QByteArray hex4(int value)
{
    // Four upper-case hex digits, zero-padded. 0x20 gives "0020" and 0x20ac gives "20AC"; a value
    // above 0xffff would give more than four digits.
    return QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
}

QByteArray toUnicodeMap(int mapEntries)
{
    QList<int> characters;
    for (int c = 0x20; c <= 0x7e; ++c)
        characters.append(c);
    for (int c = 0xa0; c <= 0xff; ++c)
        characters.append(c);
    for (int c : {0x20ac, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152,
                  0x017d, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
                  0x0153, 0x017e, 0x0178, 0x000a, 0x000d})
        characters.append(c);
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Blocks of at most 100, as the format wants; the unused ones first.
    QList<QByteArray> lines;
    lines.reserve(mapEntries + characters.size());
    // Filler mappings come first. Their source codes cycle through 0xe000 values from 0x1000 and
    // their targets through 0x5000 values from 0x4e00, so i = 0 writes "<1000> <4E00>" and i = 1
    // writes "<1001> <4E01>".
    for (int i = 0; i < mapEntries; ++i)
        lines.append('<' + hex4(0x1000 + i % 0xe000) + "> <" + hex4(0x4e00 + i % 0x5000) + ">\n");
    // Each real character maps to itself: its code point is both the source code and the Unicode
    // target.
    for (int c : characters)
        lines.append('<' + hex4(c) + "> <" + hex4(c) + ">\n");
    // Blocks of at most 100 entries, each preceded by its own count. For example, 250 lines become
    // blocks of 100, 100 and 50.
    for (qsizetype at = 0; at < lines.size(); at += 100) {
        const qsizetype n = std::min<qsizetype>(100, lines.size() - at);
        map += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = at; k < at + n; ++k)
            map += lines.at(k);
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

} // namespace

QByteArray sharedFontForm(int fields, int mapEntries)
{
    // Objects: 1 catalog, 2 pages, 3 page, 4 map, 5 font, 6.. fields. The
    // form's own resources hold a standard font only, so the fields' are
    // what is judged.
    QList<QByteArray> objects;
    // One list of references serves as both the form's /Fields and the page's /Annots, because
    // each field is its own widget.
    QByteArray kids;
    for (int i = 0; i < fields; ++i)
        kids += QByteArray::number(6 + i) + " 0 R ";
    objects.append("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [ " + kids
                   + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                     " /Encoding /WinAnsiEncoding >> >> >> >> >>");
    objects.append("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595 842 ] /Annots [ " + kids + "] >>");
    const QByteArray map = toUnicodeMap(mapEntries);
    // /Length counts the map's bytes only. The newline after "stream" and the one before
    // "endstream" lie outside it.
    objects.append("<< /Length " + QByteArray::number(map.size()) + " >>\nstream\n" + map + "\nendstream");
    objects.append("<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H /ToUnicode 4 0 R"
                   " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT"
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                   " /FontDescriptor << /Type /FontDescriptor /FontName /ArialMT /Flags 32"
                   " /FontBBox [ -665 -325 2000 1040 ] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716"
                   " /StemV 80 >> /DW 556 /CIDToGIDMap /Identity >> ] >>");
    // 40 fields go in each column, columns lie 56 points apart and rows 19 points apart. Field i =
    // 45 goes to column 1 (x = 76), row 5 (y = 705), giving the rect [76 689 128 705]. The column
    // index wraps after 10 columns, so field 400 lands where field 0 does.
    const int perColumn = 40;
    for (int i = 0; i < fields; ++i) {
        const int x = 20 + (i / perColumn % 10) * 56;
        const int y = 800 - (i % perColumn) * 19;
        objects.append("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Feld" + QByteArray::number(i + 1) + ") /P 3 0 R"
                                                                                                         " /Rect [ "
                       + QByteArray::number(x) + ' ' + QByteArray::number(y - 16) + ' '
                       + QByteArray::number(x + 52) + ' ' + QByteArray::number(y) + " ]"
                                                                                    " /F 4 /DA (/Arial 10 Tf 0 g) /DR << /Font << /Arial 5 0 R >> >> >>");
    }
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it is the byte position of its "n
        // 0 obj" line, which the table must point at.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // The table has one entry more than there are objects. Entry 0 is the head of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype at : offsets)
        pdf += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    // startxref points at the "xref" keyword, whose offset was taken as `table` before the table
    // was appended.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

} // namespace fvtest
