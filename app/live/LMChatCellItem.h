#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/live/LMChatHistoryCellItem.h"

// The question of a question message: how many options and their texts.
class QuestionItem : public WObject {
public:
    int num = 0;
    std::vector<std::string> answers;

    void updateWithDictionary(const core::Json& dictionary) override;
};

// The answers of a question as the class gave them: the right option and each option's share.
class AnalysisItem : public WObject {
public:
    int answer = 0;
    // Option "1" to "4" to the percentage of answers (a number or numeric text).
    core::Json answerStatistics;
};

// One element the push channel delivers: a chat line, or a control message for the screen
// (its type says which), with the fields control messages carry. The element's
// "message"."content" is a JSON text whose "value" object holds the line; a question's text
// sits on the element itself, under "questionContent".
//   auto items = WObject::arrayWithDicionaryArray<LMChatCellItem>(elements);
// Main thread.
class LMChatCellItem : public LMChatHistoryCellItem {
public:
    // The empty text when the message has none, so it never equals a stored sign.
    std::string sign;
    std::shared_ptr<QuestionItem> questionContent;
    std::string questionId;
    int answer = 0;
    core::Json answerStatistics;

    // The role the live host gives its own messages (a stream switch, a removal, a notice).
    static constexpr const char* kPlatformRole = "platform";
    // Whether the line comes from the platform, a teacher or an assistant: only those steer the
    // classroom, whatever type a line claims.
    bool isFromClassStaff() const { return senderRole == kPlatformRole || role() == 1 || role() == 2; }

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    // The element's own members are not the line's: only what updateWithDictionary reads counts,
    // beyond a same-named "type" of the element.
    void mapFields(WMapper& map) override;
};
