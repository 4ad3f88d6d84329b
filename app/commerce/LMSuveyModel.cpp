/*
 * Fills a survey question and its answers. mapFields reads success and question, and each answer's
 * post-fill cuts its text at the first full-width parenthesis, so "Yes（x）" shows as "Yes".
 */
#include "app/commerce/LMSuveyModel.h"

void LMSuveyChoice::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("choiceId", choiceId)("choice", choice);
}

void LMSuveyChoice::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    if (const size_t paren = choice.find("（"); paren != std::string::npos)
        choice.resize(paren);
}

void LMSuveyModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("success", success)("question", question);
}

void LMSuveyModel::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    // Each answer gets its own post-fill, which the mapper's nested fill would skip.
    choices = arrayWithDicionaryArray<LMSuveyChoice>(core::at(dictionary, "choices")).value_or(std::vector<std::shared_ptr<LMSuveyChoice>>{});
}
