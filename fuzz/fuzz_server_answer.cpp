// Server answers from arbitrary bytes: the answer check, the two record
// readers and the HTML scanner take any text without running past it, and
// what they report stays inside the text.
#include "FuzzFiles.h"

#include "server/AnswerCheck.h"
#include "server/OrderAnswers.h"
#include "server/RequestKinds.h"
#include "server/ServerRecords.h"
#include "server/clsHTML.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));

    const int sep = modWeb::FindAnswerSeparator(text);
    FUZZ_CHECK(sep >= 0 && sep <= text.size());
    if (sep > 0) {
        const QChar c = text.at(sep - 1);
        FUZZ_CHECK(c == u'\n' || c == u' ' || c == u';' || c == u'|');
    }

    for (qint32 kind : { 3, 4, 8, 9, 14, 998, 999 }) {
        const QString expected = modHTTP::GetExpectedAnswerToken(kind);
        const QString normal = modWeb::NormaliseAnswerStart(text, expected, modHTTP::GetExpectedAnswerToken(8));
        FUZZ_CHECK(normal.size() <= text.size() && normal.size() >= text.size() - 2);
        const modWeb::AnswerVerdict v = modWeb::CheckAnswer(normal, kind, expected);
        FUZZ_CHECK(v.data.size() <= normal.size());
        if (v.action == modWeb::AnswerVerdict::Action::Deliver && kind == 14) {
            QList<ServerFormRecord> list;
            ServerRecords::SplitFormDataToArray(v.data, list);
            FUZZ_CHECK(v.data.isEmpty() || !list.isEmpty());
            for (qsizetype i = 1; i < list.size(); ++i)
                FUZZ_CHECK(!(list.at(i).FormName.toLower() < list.at(i - 1).FormName.toLower()));
        }
    }

    QList<ServerFormRecord> forms;
    ServerRecords::SplitFormDataToArray(text, forms);
    FUZZ_CHECK(text.isEmpty() || !forms.isEmpty());
    const QList<UmsatzRecord> purchases = ServerRecords::SFKunden_Dokumente(text);
    FUZZ_CHECK(!purchases.isEmpty());

    // The order dialog's readers: whatever the text, what they keep is
    // counted consistently and fits in it.
    const OrderAnswers::QuotaList quota = OrderAnswers::readQuotaList(text, 12, 1);
    qint64 inQuota = 0;
    for (const UmsatzRecord& r : quota.records) {
        FUZZ_CHECK(r.ID_Formular == 12 && r.ID_Verlag == 1 && r.Kontingent >= 1);
        inQuota += r.Kontingent;
    }
    // The sums never wrap: what the reader reports is the true sum, and a
    // sum past the 32-bit counts is flagged for refusal.
    FUZZ_CHECK(inQuota == quota.quotaCount);
    FUZZ_CHECK(!quota.fitsInt32() || (quota.quotaCount <= std::numeric_limits<qint32>::max()
                                      && quota.boughtSoFar <= std::numeric_limits<qint32>::max()));
    FUZZ_CHECK(quota.fitsInt32() || inQuota > std::numeric_limits<qint32>::max()
               || quota.boughtSoFar > std::numeric_limits<qint32>::max()
               || quota.boughtSoFar < std::numeric_limits<qint32>::min());
    FUZZ_CHECK(quota.records.size() <= text.size());
    const OrderAnswers::DocumentStatus status = OrderAnswers::readDocumentStatus(text, -12);
    FUZZ_CHECK(!status.found || status.record.FormId == 12);
    FUZZ_CHECK(status.found || status.status == 0);
    const QList<OrderAnswers::UpdateRecord> updates = OrderAnswers::MakeUpdateFileList(text);
    FUZZ_CHECK(updates.size() <= text.size());
    // An entry ends at ";" and holds six "|" fields at most.
    for (const OrderAnswers::UpdateRecord& u : updates)
        for (const QString& field : {u.text1, u.text2, u.text4, u.text5, u.text6})
            FUZZ_CHECK(!field.contains(QLatin1Char(';')) && !field.contains(QLatin1Char('|')));

    clsHTML html;
    html.HTMLString(text);
    const QString content = html.MetaTagContent(QStringLiteral("formnewsnumber"));
    FUZZ_CHECK(content.size() <= text.size());
    const qint32 count = html.TagsCount(QStringLiteral("meta"));
    for (qint32 n = 0; n <= count + 1 && n < 8; ++n) {
        FUZZ_CHECK(html.GetTag(QStringLiteral("meta"), n, false).size() <= text.size());
        FUZZ_CHECK(html.GetTag(QStringLiteral("meta"), n, true).size() <= text.size());
    }
    return 0;
}
