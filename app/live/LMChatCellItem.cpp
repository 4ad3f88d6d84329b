/*
 * Parses push-channel chat elements into items: the base mapping first, then the nested JSON text
 * under "message"."content", then the optional question text. QuestionItem reads its option count
 * and option texts the same way.
 */
#include "app/live/LMChatCellItem.h"

#include "app/kit/WSLHTMLEntities.h"
#include "platform/core/Assert.h"
#include "platform/core/Json.h"

void QuestionItem::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    num = core::asInt(core::at(dictionary, "num"));
    const core::Json& list = core::at(dictionary, "answers");
    // Cleared first so a repeated update replaces the options; a non-array leaves none.
    answers.clear();
    if (list.is_array())
        for (const auto& a : list)
            answers.push_back(core::asText(a));
}

void LMChatCellItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("type", type);
}

void LMChatCellItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    WTableViewCellItem::updateWithDictionary(dictionary);
    const core::Json& content = core::at(core::at(dictionary, "message"), "content");
    // No content: the element keeps only what the base mapping gave, and the earlier line fields
    // stay as they were.
    if (content.is_null())
        return;
    // The content is JSON text parsed once more; when parsing fails, the fields taken from v are
    // read from an empty value.
    const auto decoded = core::parseJson(core::asText(content));
    const core::Json& v = decoded ? core::at(*decoded, "value") : core::Json();
    sendTime = core::asDouble(core::at(dictionary, "timestamp"));
    type = core::asText(core::at(v, "type"));
    value = WSLHTMLEntities::convertHTMLtoString(core::asText(core::at(v, "value"))).value_or("");
    senderId = core::asText(core::at(v, "senderId"));
    senderNickName = core::asText(core::at(v, "senderNickName"));
    senderAvatar = core::asText(core::at(v, "senderAvatar"));
    senderRole = roleText(core::at(v, "senderRole"));
    questionId = core::asText(core::at(v, "questionId"));
    const core::Json& statistics = core::at(v, "answerStatistics");
    answerStatistics = statistics.is_object() ? statistics : core::Json();
    sign = core::asText(core::at(v, "sign"));
    answer = core::asInt(core::at(v, "answer"));

    const core::Json& question = core::at(dictionary, "questionContent");
    // Reset so an element without a question drops an earlier one; an unparsable question still
    // yields an item built from an empty value.
    questionContent = nullptr;
    if (!question.is_null()) {
        const auto q = core::parseJson(core::asText(question));
        questionContent = WObject::create<QuestionItem>(q ? *q : core::Json());
    }
    left = isOtherSender(senderId);
    attributedValue = render(value);
}
